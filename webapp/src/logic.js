// The page's rules that need no browser: reading stream messages and counting beats, the sweep of the
// live trace, the error texts, the result texts, the rhythm pictures' data and the kiosk's settings.
// The component calls these; the unit tests in ../tests run them under node.

export const SWEEP_SAMPLES = 1600;

// Error texts of the stream, in the words shown to the person being examined.
const ERROR_MESSAGES = {
  "can't open device": 'Устройство не обнаружено',
  'device already open': 'Устройство уже используется',
};
export const DEFAULT_ERROR_MESSAGE = 'Проверьте подключен ли прибор';

// The text for the error screen from the data of the stream's error event: the service sends
// {"error": text}; a broken connection carries no data and gets the general advice.
export function errorMessageFor(data) {
  if (typeof data !== 'string') return DEFAULT_ERROR_MESSAGE;
  try {
    const body = JSON.parse(data);
    const text = body && typeof body.error === 'string' ? body.error : '';
    return ERROR_MESSAGES[text] || DEFAULT_ERROR_MESSAGE;
  } catch (e) {
    return DEFAULT_ERROR_MESSAGE;
  }
}

// Counting state of one connection: beats count only after the library's start notice, and the
// intervals of those beats make the rhythm pictures.
export function newCount() {
  return { rrStart: false, currentCount: 0, intervals: [] };
}

// Parses one message event's data; undefined for a text that is not JSON, null and non-objects.
export function parseMessage(data) {
  let message;
  try {
    message = JSON.parse(data);
  } catch (e) {
    return undefined;
  }
  return message !== null && typeof message === 'object' ? message : undefined;
}

// Applies one message to the counting state and says what the page must do with it:
// { kind: 'started' | 'ecg' (samples) | 'beat' | 'info' (text) | 'results' (result) | 'ignored' }.
export function applyMessage(count, message) {
  switch (message && message.what) {
    case 'start':
      return { kind: 'started' };
    case 'ecg':
      return Array.isArray(message.ecg) ? { kind: 'ecg', samples: message.ecg } : { kind: 'ignored' };
    case 'rr':
      // One count per message, however many intervals it carries.
      if (count.rrStart) {
        count.currentCount += 1;
        if (Array.isArray(message.rr)) {
          for (const value of message.rr) if (Number.isFinite(value)) count.intervals.push(value);
        }
      }
      return { kind: 'beat' };
    case 'info':
      if (message.info === 'start') count.rrStart = true;
      return { kind: 'info', text: message.info };
    case 'results':
      return { kind: 'results', result: message };
    default:
      return { kind: 'ignored' };
  }
}

// Appends a block of samples to the trace [xs, ys] (numbered from 1). A block that would pass the
// right edge empties the trace first, so the trace sweeps from the left again.
export function appendSweep(trace, samples, width = SWEEP_SAMPLES) {
  const [xs, ys] = trace;
  let last = xs.length ? xs[xs.length - 1] : 0;
  if (last + samples.length > width) {
    xs.splice(0);
    ys.splice(0);
    last = 0;
  }
  for (const sample of samples) {
    last += 1;
    xs.push(last);
    ys.push(sample);
  }
  return trace;
}

// A member of the results as the page shows it: absent members show nothing, and the texts' line
// marks "^n" (set for a fixed-width display) read as the spaces they stand for, so that the text
// flows in a column of any width.
export function resultText(value) {
  if (value === undefined || value === null) return '';
  return String(value).replace(/[ \t]*\^n[ \t]*/g, ' ');
}

// Whether a result carries the analysis (and not only the notice of too few intervals).
export function hasAnalysis(result) {
  return !!result && result.pulse !== undefined && result.pulse !== null;
}

// Interval analysis ranges: accepted intervals lie in 350...1350 ms, in 20 bins of 50 ms.
export const RR_MIN = 350;
export const RR_MAX = 1350;
export const BIN_MS = 50;
export const BIN_COUNT = 20;

// The intervals that the analysis keeps: one outside the range is dropped with both neighbours, and
// the one after a dropped interval is dropped without being looked at.
export function acceptedIntervals(intervals) {
  const kept = intervals.slice();
  for (let i = 0; i < kept.length; ) {
    if (kept[i] < RR_MIN || kept[i] > RR_MAX) {
      if (i > 0) kept[i - 1] = -1;
      kept[i] = -1;
      if (i + 1 < kept.length) kept[i + 1] = -1;
      i += 2;
    } else {
      i += 1;
    }
  }
  return kept.filter((value) => value !== -1);
}

// Tachogram: every interval of the test (ms) over its beat number from 1.
export function tachogram(intervals) {
  return [intervals.map((_, i) => i + 1), intervals.slice()];
}

// Histogram of the accepted intervals in the analysis' bins: bin starts, counts, and the mode bin
// (the fullest; the lowest of equals), -1 when there is nothing to count.
export function histogram(intervals) {
  const counts = new Array(BIN_COUNT).fill(0);
  for (const value of acceptedIntervals(intervals)) {
    counts[Math.min(Math.floor((Math.floor(value) - RR_MIN) / BIN_MS), BIN_COUNT - 1)] += 1;
  }
  let mode = -1;
  counts.forEach((c, i) => {
    if (c > 0 && (mode < 0 || c > counts[mode])) mode = i;
  });
  return { starts: counts.map((_, i) => RR_MIN + i * BIN_MS), counts, mode };
}

// How long the done screen stays without anyone touching it before the kiosk starts again: the
// page's "return" parameter in seconds (e.g. "?return=60"), otherwise two minutes.
export const DEFAULT_RETURN_MS = 120000;
export function returnAfterMs(search) {
  const value = new URLSearchParams(search || '').get('return');
  const seconds = value === null || value.trim() === '' ? NaN : Number(value);
  return Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds * 1000) : DEFAULT_RETURN_MS;
}

// During the test, no interval for this long means the hands have left the electrodes.
export const QUIET_HANDS_MS = 5000;
