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
// intervals of those beats make the rhythm pictures. Each interval keeps its beat's time (ms on the
// library's sample clock, null when the message had none), and startPos is the sample-clock time of
// the start notice: the position of the first ECG block after it (the notice opens that batch).
export function newCount() {
  return { rrStart: false, currentCount: 0, intervals: [], beatTimes: [], startPos: null };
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
      if (!Array.isArray(message.ecg)) return { kind: 'ignored' };
      if (count.rrStart && count.startPos === null && Number.isFinite(message.ecgpos)) count.startPos = message.ecgpos;
      return { kind: 'ecg', samples: message.ecg };
    case 'rr':
      // One count per message, however many intervals it carries.
      if (count.rrStart) {
        count.currentCount += 1;
        if (Array.isArray(message.rr)) {
          const times = Array.isArray(message.rt) ? message.rt : [];
          message.rr.forEach((value, i) => {
            if (!Number.isFinite(value)) return;
            count.intervals.push(value);
            count.beatTimes.push(Number.isFinite(times[i]) ? times[i] : null);
          });
        }
      }
      return { kind: 'beat' };
    case 'info':
      if (message.info === 'start') count.rrStart = true;
      return { kind: 'info', text: message.info };
    case 'results':
      return { kind: 'results', result: message };
    case 'details':
      return { kind: 'details', details: message };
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

// The notice that results without an analysis carry (too few intervals), or '' for analysed results.
export function resultNotice(result) {
  if (!result || hasAnalysis(result)) return '';
  return typeof result.info === 'string' ? resultText(result.info) : '';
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

// On the error screen the page tries the device again by itself this often.
export const RETRY_MS = 5000;

// The "details" message follows the analysed results in the same batch; a library that sends none
// must not keep the device open, so the stream is closed after this long without it.
export const DETAILS_WAIT_MS = 5000;

// A figure as the details view and the report show it: fixed decimals with a decimal comma, a minus
// sign, and a dash for a value the analysis could not give (null or not a number).
export function formatValue(value, decimals) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  const text = value.toFixed(decimals).replace('.', ',');
  return text.startsWith('-') && !/[1-9]/.test(text) ? text.slice(1) : text.replace('-', '−');
}

// Where a value lies against its normal range [low, high]: 'low', 'high', or '' (inside, or no
// range, or no value).
export function rangeMark(value, range) {
  if (!range || typeof value !== 'number' || !Number.isFinite(value)) return '';
  if (value < range[0]) return 'low';
  if (value > range[1]) return 'high';
  return '';
}

// Date and time of a measurement, "17.12.2026 09:05", in the workstation's own time.
export function formatDateTime(date) {
  const two = (n) => String(n).padStart(2, '0');
  return `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

// Whether the page address asks for the staff functions ("?staff=1").
export function staffMode(search) {
  return new URLSearchParams(search || '').get('staff') === '1';
}

// The measurement's R-R series for staff: one interval (ms) per line.
export function intervalsText(intervals) {
  return intervals.map((v) => String(v)).join('\n') + (intervals.length ? '\n' : '');
}

// The same as CSV: beat number from 1, beat time in ms since the start notice (empty when not
// known), interval in ms.
export function intervalsCsv(intervals, beatTimes, startPos) {
  const lines = ['beat,time_ms,rr_ms'];
  intervals.forEach((rr, i) => {
    const t = beatTimes[i];
    const time = Number.isFinite(t) && Number.isFinite(startPos) ? String(Math.round((t - startPos) * 100) / 100) : '';
    lines.push(`${i + 1},${time},${rr}`);
  });
  return lines.join('\n') + '\n';
}

// Successive pairs (RRn, RRn+1) of the accepted intervals, for the Poincaré plot.
export function poincarePairs(intervals) {
  const kept = acceptedIntervals(intervals);
  const xs = [];
  const ys = [];
  for (let i = 0; i + 1 < kept.length; i++) {
    xs.push(kept[i]);
    ys.push(kept[i + 1]);
  }
  return [xs, ys];
}
