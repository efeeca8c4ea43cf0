// How good the recording behind a result was, from its "details" message: how many intervals were
// received, accepted and removed, how long it lasted, the longest run of removed intervals and the
// link's errors; and whether so much was removed that the measurement should be repeated. The rule
// and its source are in docs/clinical.md ("The quality of a recording"). Tested in ../tests.
import { formatValue } from './format.js';
import { t } from './language.js';

export const TEXTS = {
  poor: 'Много помех в записи: рекомендуем повторить измерение',
  received: 'Получено интервалов',
  accepted: 'Принято',
  removed: 'Удалено',
  duration: 'Длительность записи',
  longestRun: 'Удалено подряд, наибольшая серия',
  syncErrors: 'Ошибки связи',
};

// A recording is poor when more than this share of its intervals was removed (Vest et al. 2018: the
// limit for spectral measures, on which the verdict and PARS rest). Exactly 5 % is not poor.
export const POOR_REMOVED_SHARE = 0.05;

// The longest run of consecutive indices in an ascending list of removed indices.
export function longestRun(removed) {
  let longest = 0;
  let run = 0;
  removed.forEach((index, k) => {
    run = k > 0 && index === removed[k - 1] + 1 ? run + 1 : 1;
    longest = Math.max(longest, run);
  });
  return longest;
}

// The recording time: the sum of the intervals the analysis was given, in ms.
export function recordingMs(details) {
  return (details.rr || []).reduce((sum, v) => sum + v, 0);
}

// Whole seconds of a time as "m:ss" ("2:05"); the seconds are cut, not rounded, so that a recording
// of 179.6 s never reads as "3:00".
export function minutesSeconds(ms) {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

// The same time in words: "2 мин 5 с", "3 мин", "45 с".
export function minutesSecondsWords(ms) {
  const seconds = Math.floor(ms / 1000);
  const m = Math.floor(seconds / 60);
  const s = seconds % 60;
  if (m === 0) return t('{s} с', { s });
  return s === 0 ? t('{m} мин', { m }) : t('{m} мин {s} с', { m, s });
}

// Whether more than 5 % of the received intervals were removed (in whole numbers: removed × 20 >
// received, so no rounding decides the edge).
export function isPoor(details) {
  const removed = Array.isArray(details.removed) ? details.removed.length : 0;
  const received = details.received;
  return received > 0 && removed * 20 > received;
}

const share = (part, whole) => (whole > 0 ? `${formatValue((part / whole) * 100, 1)} %` : '—');

// The figures of a recording's quality.
export function recordingQuality(details) {
  const removed = Array.isArray(details.removed) ? details.removed : [];
  const received = details.received;
  return {
    received,
    accepted: details.accepted,
    acceptedShare: share(details.accepted, received),
    removed: removed.length,
    removedShare: share(removed.length, received),
    ms: recordingMs(details),
    duration: minutesSeconds(recordingMs(details)),
    longestRun: longestRun(removed),
    syncErrors: typeof details.sync_errors === 'number' ? details.sync_errors : null,
    poor: isPoor(details),
  };
}

// The quality as lines { key, label, value } for the details view and the report; the link's errors
// only where the device layer counts them.
export function qualityLines(details) {
  const q = recordingQuality(details);
  const lines = [
    { key: 'received', label: t(TEXTS.received), value: String(q.received) },
    { key: 'accepted', label: t(TEXTS.accepted), value: `${q.accepted} (${q.acceptedShare})` },
    { key: 'removed', label: t(TEXTS.removed), value: `${q.removed} (${q.removedShare})` },
    { key: 'duration', label: t(TEXTS.duration), value: q.duration },
    { key: 'longest-run', label: t(TEXTS.longestRun), value: String(q.longestRun) },
  ];
  if (q.syncErrors !== null) lines.push({ key: 'sync-errors', label: t(TEXTS.syncErrors), value: String(q.syncErrors) });
  return lines;
}
