// Every screen at 1280 x 800 in English (lib/screens.mjs).
import { useBrowser } from './lib/kiosk.mjs';
import { everyScreenAt } from './lib/screens.mjs';

everyScreenAt(useBrowser(), { width: 1280, height: 800 }, { english: true });
