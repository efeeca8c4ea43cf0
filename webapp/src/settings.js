// The kiosk's timings, and the settings that the page address can change. Tested in ../tests.

// The measurement the page asks the service for: 150 intervals, at most 120 s.
export const MEASUREMENT = { mode: 1, count: 150, duration: 120 };

// A stream that has opened is given this long before the instruction shows: an error that follows
// at once (the device held by another page) wins, and no press counts before it.
export const OPEN_SETTLE_MS = 1000;

// On the error screen the page tries the device again by itself this often.
export const RETRY_MS = 5000;

// During the test, no interval for this long means the hands have left the electrodes.
export const QUIET_HANDS_MS = 5000;

// The "details" message follows the analysed results in the same batch; a library that sends none
// must not keep the device open, so the stream is closed after this long without it.
export const DETAILS_WAIT_MS = 5000;

// A positive number of seconds from the page address' parameter `name`, in ms; otherwise `fallback`.
function secondsParameter(search, name, fallback) {
  const value = new URLSearchParams(search || '').get(name);
  const seconds = value === null || value.trim() === '' ? NaN : Number(value);
  return Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds * 1000) : fallback;
}

// How long the done screen stays without anyone touching it before the kiosk starts again: the
// page's "return" parameter in seconds (e.g. "?return=60"), otherwise two minutes.
export const DEFAULT_RETURN_MS = 120000;
export function returnAfterMs(search) {
  return secondsParameter(search, 'return', DEFAULT_RETURN_MS);
}

// How long the instruction waits for an "rr" message (a beat the library detected) before it takes
// nobody to be at the electrodes and stops drawing: the page's "idle" parameter in seconds (e.g.
// "?idle=5"), otherwise a minute.
export const DEFAULT_IDLE_MS = 60000;
export function idleAfterMs(search) {
  return secondsParameter(search, 'idle', DEFAULT_IDLE_MS);
}

// Whether the page address asks for the staff functions ("?staff=1").
export function staffMode(search) {
  return new URLSearchParams(search || '').get('staff') === '1';
}

// The language the page address fixes for a kiosk set up for one language ("?lang=en"), or null:
// then the page starts in Russian. The fixed language is also the one every reset returns to.
export function fixedLanguage(search) {
  const code = new URLSearchParams(search || '').get('lang');
  return code === 'ru' || code === 'en' ? code : null;
}
