// The rhythm pictures and the live trace in words, for those who cannot see them: what each shows,
// in numbers, from the same data the pictures are drawn from. Tested in ../tests.
import { t } from './language.js';
import { fill } from './phrase.js';
import { formatValue } from './format.js';
import { histogramBins, neighbourPairs, removedSet } from './rhythm.js';

// The live ECG trace; during the test with the last interval counted.
export function traceText(intervals = []) {
  const last = intervals.length ? intervals[intervals.length - 1] : null;
  if (last === null) return t('ЭКГ в реальном времени.');
  return fill(t('ЭКГ в реальном времени. Последний интервал R-R: {rr} мс.'), { rr: Math.round(last) });
}

// The tachogram: how many intervals, their range, and how many the analysis removed.
export function tachogramText(details) {
  const rr = details.rr || [];
  if (!rr.length) return t('Ритмограмма: интервалов нет.');
  return fill(t('Ритмограмма. Интервалов: {count}, от {min} до {max} мс; удалено анализом: {removed}.'), {
    count: rr.length,
    min: Math.min(...rr),
    max: Math.max(...rr),
    removed: removedSet(details).size,
  });
}

// The histogram: the range its intervals fall in, and the fullest bin with its count.
export function histogramText(details) {
  const bins = histogramBins(details);
  if (bins.mode < 0) return t('Распределение интервалов: интервалов нет.');
  const filled = bins.counts.map((c, i) => (c > 0 ? i : -1)).filter((i) => i >= 0);
  const edge = (i) => bins.from + i * bins.width;
  return fill(t('Распределение интервалов от {from} до {to} мс, шаг {width} мс; больше всего интервалов от {modeFrom} до {modeTo} мс: {modeCount}.'), {
    from: edge(filled[0]),
    to: edge(filled[filled.length - 1] + 1),
    width: bins.width,
    modeFrom: edge(bins.mode),
    modeTo: edge(bins.mode + 1),
    modeCount: bins.counts[bins.mode],
  });
}

// The Poincaré plot: how many neighbour pairs, and the ellipse's SD1 and SD2 as the details show them.
export function poincareText(details) {
  return fill(t('Диаграмма Пуанкаре. Пар соседних интервалов: {pairs}; SD1 {sd1} мс, SD2 {sd2} мс.'), {
    pairs: neighbourPairs(details)[0].length,
    sd1: formatValue(details.sd1, 1),
    sd2: formatValue(details.sd2, 1),
  });
}
