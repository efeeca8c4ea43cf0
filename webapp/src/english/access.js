// The texts that screen readers announce and that the page adds for accessibility.
export const ACCESS = {
  'Интервалов: {count} из {target}': 'Intervals: {count} of {target}',
  'Результаты готовы. Пульс: {pulse}.': 'Results are ready. Pulse: {pulse}.',
  'Через {seconds} с экран вернётся к началу.': 'The screen returns to the start in {seconds} s.',
  'Результаты остаются на экране.': 'The results stay on the screen.',
  'Начать тест': 'Start the test',
  'Остаться': 'Stay',
  'ЭКГ в реальном времени.': 'Live ECG.',
  'ЭКГ в реальном времени. Последний интервал R-R: {rr} мс.': 'Live ECG. Last R-R interval: {rr} ms.',
  'Ритмограмма: интервалов нет.': 'Tachogram: no intervals.',
  'Ритмограмма. Интервалов: {count}, от {min} до {max} мс; удалено анализом: {removed}.':
    'Tachogram. Intervals: {count}, from {min} to {max} ms; removed by the analysis: {removed}.',
  'Распределение интервалов: интервалов нет.': 'Distribution of intervals: no intervals.',
  'Распределение интервалов от {from} до {to} мс, шаг {width} мс; больше всего интервалов от {modeFrom} до {modeTo} мс: {modeCount}.':
    'Distribution of intervals from {from} to {to} ms in steps of {width} ms; most intervals lie between {modeFrom} and {modeTo} ms: {modeCount}.',
  'Диаграмма Пуанкаре. Пар соседних интервалов: {pairs}; SD1 {sd1} мс, SD2 {sd2} мс.':
    'Poincaré plot. Pairs of neighbouring intervals: {pairs}; SD1 {sd1} ms, SD2 {sd2} ms.',
};
