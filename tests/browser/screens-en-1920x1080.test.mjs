// Every screen at 1920 x 1080 in English (lib/screens.mjs).
import { useBrowser } from './lib/kiosk.mjs';
import { everyScreenAt } from './lib/screens.mjs';

everyScreenAt(useBrowser(), { width: 1920, height: 1080 }, { english: true });
