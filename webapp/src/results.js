// The measurement's results as words, written once for the results card and the printed report:
// the rows of a "results" message and its notice when it carries no analysis, in the page's language
// (the library's texts through their English entries).
import { t } from './language.js';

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
  return typeof result.info === 'string' ? resultText(t(result.info)) : '';
}

const ROWS = [
  { key: 'pulse', label: 'Пульс:', value: (r) => `${resultText(r.pulse)} (${resultText(r.pulsef)})` },
  { key: 'pars', label: 'Индекс ПАРС:', value: (r) => `${resultText(r.pars)} ((${resultText(t(r.pars_text))}))` },
  { key: 'conclusion', label: 'Заключение:', value: (r) => resultText(t(r.fs_text)) },
];

// The rows of analysed results: { key, label, value }.
export function resultRows(result) {
  return ROWS.map(({ key, label, value }) => ({ key, label: t(label), value: value(result) }));
}
