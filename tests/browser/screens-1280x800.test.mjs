// Every screen at 1280 x 800 (lib/screens.mjs).
import { useBrowser } from './lib/kiosk.mjs';
import { everyScreenAt } from './lib/screens.mjs';

everyScreenAt(useBrowser(), { width: 1280, height: 800 });
