// The rhythm pictures and the live trace in words: the numbers a picture shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { histogramText, poincareText, tachogramText, traceText } from '../src/plot-texts.js';

const counts = new Array(20).fill(0);
counts[8] = 3;
counts[9] = 4;
counts[19] = 1;
const DETAILS = { rr: [800, 820, 200, 900, 810, 830, 1350], removed: [1, 2, 3], histogram: { from: 350, width: 50, counts }, sd1: 12.345, sd2: 40, rrnn: 820 };

test('each picture in numbers', () => {
  const cases = [
    [tachogramText(DETAILS), 'Ритмограмма. Интервалов: 7, от 200 до 1350 мс; удалено анализом: 3.'],
    [tachogramText({ rr: [] }), 'Ритмограмма: интервалов нет.'],
    // The filled bins run from 750 to 1350 ms; the fullest is 800-850.
    [histogramText(DETAILS), 'Распределение интервалов от 750 до 1350 мс, шаг 50 мс; больше всего интервалов от 800 до 850 мс: 4.'],
    [histogramText({ histogram: { from: 350, width: 50, counts: new Array(20).fill(0) } }), 'Распределение интервалов: интервалов нет.'],
    [poincareText(DETAILS), 'Диаграмма Пуанкаре. Пар соседних интервалов: 2; SD1 12,3 мс, SD2 40,0 мс.'],
    [poincareText({ rr: [800], sd1: null, sd2: null }), 'Диаграмма Пуанкаре. Пар соседних интервалов: 0; SD1 — мс, SD2 — мс.'],
    [traceText([]), 'ЭКГ в реальном времени.'],
    [traceText([810, 845.6]), 'ЭКГ в реальном времени. Последний интервал R-R: 846 мс.'],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
});
