// Figures, dates and the R-R series as the details view, the report and the staff downloads write
// them, in the page's language (its decimal mark; an English date is written year first, as a
// day-first date reads as month-first to many English readers). Tested in ../tests.
import { decimalMark, language } from './language.js';

// A figure as the details view and the report show it: fixed decimals with a decimal comma, a minus
// sign, and a dash for a value the analysis could not give (null or not a number).
export function formatValue(value, decimals) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  const text = value.toFixed(decimals).replace('.', decimalMark());
  return text.startsWith('-') && !/[1-9]/.test(text) ? text.slice(1) : text.replace('-', '−');
}

// The number a figure shows (rounded as formatValue writes it), or null for no value: what a mark
// against a range is decided on.
export function shownNumber(value, decimals) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  return Number(value.toFixed(decimals)) + 0;
}

const two = (n) => String(n).padStart(2, '0');

// Date and time of a measurement, "17.12.2026 09:05" ("2026-12-17 09:05" in English), in the
// workstation's own time.
export function formatDateTime(date) {
  if (language.code === 'en') {
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
  }
  return `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

// The name of the staff downloads without the extension, "rr-20261217-0905", in the workstation's time.
export function exportFileStem(date) {
  return `rr-${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-${two(date.getHours())}${two(date.getMinutes())}`;
}

// The measurement's R-R series for staff, the analysis' own (`rr` of the "details" message): one
// interval (ms) per line.
export function intervalsText(details) {
  const rr = details.rr || [];
  return rr.map((v) => String(v)).join('\n') + (rr.length ? '\n' : '');
}

// The beat times of the analysis' series in ms since the start notice, from the stream's "rr"
// messages: known only when the intervals the page received end with that very series (a page that
// missed a message cannot tell which beat is which); otherwise all null.
export function seriesBeatTimes(series, intervals, beatTimes, startPos) {
  const unknown = series.map(() => null);
  const offset = intervals.length - series.length;
  if (!Number.isFinite(startPos) || offset < 0 || series.some((v, i) => intervals[offset + i] !== v)) return unknown;
  return series.map((_, i) => {
    const t = beatTimes[offset + i];
    return Number.isFinite(t) ? Math.round((t - startPos) * 100) / 100 : null;
  });
}

// The same as CSV: interval number from 1, beat time in ms since the start notice (empty when not
// known), interval in ms, and whether the analysis accepted or removed it.
export function intervalsCsv(details, intervals = [], beatTimes = [], startPos = null) {
  const rr = details.rr || [];
  const removed = new Set(details.removed || []);
  const times = seriesBeatTimes(rr, intervals, beatTimes, startPos);
  const lines = ['beat,time_ms,rr_ms,status'];
  rr.forEach((v, i) => {
    lines.push(`${i + 1},${times[i] === null ? '' : times[i]},${v},${removed.has(i) ? 'removed' : 'accepted'}`);
  });
  return lines.join('\n') + '\n';
}
