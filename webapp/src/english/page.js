// The page's own texts, keyed by the exact Russian text where it is written; `{name}` places are
// filled in after the lookup, so an entry can put them where English wants them.
export const PAGE = {
  // The frame, the status card and the live screens.
  'Измерение вариабельности сердечного ритма': 'Heart rate variability measurement',
  'Язык': 'Language',
  'Подключение': 'Connecting',
  'Пожалуйста, подождите': 'Please wait',
  'Произошла ошибка подключения': 'A connection error occurred',
  'Подключиться': 'Connect',
  'Инструкция': 'Instructions',
  'Разместите руки на электродах. Когда будете готовы нажмите кнопку правой рукой.':
    'Place your hands on the electrodes. When you are ready, press the button with your right hand.',
  'Идет тестирование': 'Test in progress',
  'Старайтесь не шевелиться': 'Try to keep still',
  'Тест окончен': 'Test complete',
  'Новый тест': 'New test',
  'Держите руки на электродах': 'Keep your hands on the electrodes',
  'Положите обе руки на электроды': 'Place both hands on the electrodes',
  'Ожидание данных': 'Waiting for data',

  // The stream's errors.
  'Устройство не обнаружено': 'Device not found',
  'Устройство уже используется': 'The device is already in use',
  'Проверьте подключен ли прибор': 'Check that the device is connected',

  // The results.
  'Результат измерения': 'Measurement result',
  'Подробнее': 'Details',
  'Печать': 'Print',
  'Пульс:': 'Pulse:',
  'Индекс ПАРС:': 'PARS index:',
  'Заключение:': 'Conclusion:',
  'Ритмограмма, мс': 'Tachogram, ms',
  'Распределение интервалов, мс': 'Interval distribution, ms',

  // The quality of the recording.
  'Много помех в записи: рекомендуем повторить измерение': 'A lot of noise in the recording: we recommend repeating the measurement',
  'Получено интервалов': 'Intervals received',
  'Принято': 'Accepted',
  'Удалено': 'Removed',
  'Длительность записи': 'Recording time',
  'Удалено подряд, наибольшая серия': 'Longest run of removed intervals',
  'Ошибки связи': 'Link errors',
  '{s} с': '{s} s',
  '{m} мин': '{m} min',
  '{m} мин {s} с': '{m} min {s} s',

  // The details: the view, the staff fields, the Poincaré plot.
  'Подробные показатели': 'Detailed figures',
  'Назад': 'Back',
  'Для сотрудника: возраст и пол': 'For staff: age and sex',
  'возраст': 'age',
  'Возраст, лет': 'Age, years',
  'Пол': 'Sex',
  'мужчина': 'male',
  'женщина': 'female',
  'Диаграмма Пуанкаре, мс': 'Poincaré plot, ms',

  // The figures: groups, names, units.
  'Статистика': 'Statistics',
  'Вариационная пульсометрия': 'Variation pulsometry',
  'Спектр': 'Spectrum',
  'Критерии ПАРС': 'PARS criteria',
  'средний R-R': 'mean R-R',
  'ЧСС': 'heart rate',
  'ст. откл.': 'std. dev.',
  'соседние R-R': 'adjacent R-R',
  'разности > 50': 'differences > 50',
  'вариация': 'variation',
  'поперёк': 'across',
  'вдоль': 'along',
  'мода': 'mode',
  'амплитуда моды': 'mode amplitude',
  'размах': 'range',
  'индекс напряжения': 'stress index',
  'очень низкие': 'very low',
  'низкие': 'low',
  'высокие': 'high',
  'норм.': 'norm.',
  'баланс': 'balance',
  'суммарный эффект': 'summary effect',
  'автоматизм': 'automatism',
  'вегет. баланс': 'autonomic balance',
  'устойчивость': 'stability',
  'подкорковые центры': 'subcortical centres',
  'мс': 'ms',
  'уд/мин': 'bpm',
  'у. е.': 'c. u.',
  'балл': 'pt',

  // The ranges, their footnotes and the line under the tables.
  '{names}: нужна запись не короче {minimum} ({cite}); это измерение длилось {lasted}.':
    '{names}: needs a recording of at least {minimum} ({cite}); this measurement lasted {lasted}.',
  '{names}: нет значения — {why}.': '{names}: no value — {why}.',
  'все принятые интервалы равны (MxDMn = 0)': 'all accepted intervals are equal (MxDMn = 0)',
  'в диапазоне HF нет мощности': 'there is no power in the HF band',
  'в диапазонах LF и HF нет мощности': 'there is no power in the LF and HF bands',
  'в спектре нет мощности': 'there is no power in the spectrum',
  'нет ни одной пары соседних принятых интервалов': 'there is no pair of adjacent accepted intervals',
  'Баллы от −2 до +2: 0\u00a0— ни одно из правил не выполняется, ±1\u00a0— умеренный сдвиг, ±2\u00a0— выраженный; знак\u00a0— его направление.':
    'Scores from −2 to +2: 0\u00a0— none of the rules holds, ±1\u00a0— a moderate shift, ±2\u00a0— a pronounced one; the sign\u00a0— its direction.',
  'Нормы — для взрослых в покое по записям 5 мин; это измерение длилось {lasted}, принято интервалов: {accepted}. Киоск не ставит диагноз.':
    'Ranges are for adults at rest, from 5 min recordings; this measurement lasted {lasted}, intervals accepted: {accepted}. The kiosk makes no diagnosis.',
  'Нормы {what}: {label}': 'Range of {what}: {label}',
  'Нормы {what} для {age} лет нет ({source}: {from}–{to} лет)': 'No range of {what} for age {age} ({source}: ages {from}–{to})',
  'выше нормы': 'above the range',
  'ниже нормы': 'below the range',
  'ELSA-Brasil, мужчины 35–74 лет': 'ELSA-Brasil, men aged 35–74',
  'ELSA-Brasil, женщины 35–74 лет': 'ELSA-Brasil, women aged 35–74',

  // The sources: how a footnote cites each, the short list and the report's full entries.
  'Источники': 'Sources',
  'Dantas E.M. и др. (ELSA-Brasil). Psychophysiology 2018; 55: e13052': 'Dantas E.M. et al. (ELSA-Brasil). Psychophysiology 2018; 55: e13052',
  'Dantas E.M. и др. Reference values for short-term resting-state heart rate variability in healthy adults: Results from the Brazilian Longitudinal Study of Adult Health — ELSA-Brasil study. Psychophysiology 2018; 55: e13052, аннотация (2874 здоровых взрослых 35–74 лет, 5 мин в покое): ЧСС по полу.':
    'Dantas E.M. et al. Reference values for short-term resting-state heart rate variability in healthy adults: Results from the Brazilian Longitudinal Study of Adult Health — ELSA-Brasil study. Psychophysiology 2018; 55: e13052, abstract (2874 healthy adults aged 35–74, 5 min at rest): heart rate by sex.',
  'Vest A.N. и др. Physiol Meas 2018; 39: 105004': 'Vest A.N. et al. Physiol Meas 2018; 39: 105004',
  'Vest и др., 2018': 'Vest et al., 2018',
  'Vest A.N. и др. An open source benchmarked toolbox for cardiovascular waveform and interval analysis. Physiol Meas 2018; 39: 105004: VLF — запись от 300 с; предел помех 5 %.':
    'Vest A.N. et al. An open source benchmarked toolbox for cardiovascular waveform and interval analysis. Physiol Meas 2018; 39: 105004: VLF — recordings from 300 s; noise limit 5 %.',
  'Choi J.H. и др. Korean J Health Promot 2017; 17: 269–274': 'Choi J.H. et al. Korean J Health Promot 2017; 17: 269–274',
  'Choi и др., 2017': 'Choi et al., 2017',
  'Choi J.H. и др. Korean J Health Promot 2017; 17: 269–274 (1457 взрослых): SDNN, LF и HF — запись от 180 с, NN50 — от 270 с.':
    'Choi J.H. et al. Korean J Health Promot 2017; 17: 269–274 (1457 adults): SDNN, LF and HF — recordings from 180 s, NN50 — from 270 s.',
  'Munoz M.L. и др. PLoS One 2015; 10: e0138921': 'Munoz M.L. et al. PLoS One 2015; 10: e0138921',
  'Munoz и др., 2015': 'Munoz et al., 2015',
  'Munoz M.L. и др. PLoS One 2015; 10: e0138921 (3387 взрослых): RMSSD — запись от 10 с.':
    'Munoz M.L. et al. PLoS One 2015; 10: e0138921 (3387 adults): RMSSD — recordings from 10 s.',
  'Nussinovitch U. и др. Ann Noninvasive Electrocardiol 2011; 16: 117–122': 'Nussinovitch U. et al. Ann Noninvasive Electrocardiol 2011; 16: 117–122',
  'Nussinovitch и др., 2011': 'Nussinovitch et al., 2011',
  'Nussinovitch U. и др. Ann Noninvasive Electrocardiol 2011; 16: 117–122: средний R-R и ЧСС — запись от 10 с.':
    'Nussinovitch U. et al. Ann Noninvasive Electrocardiol 2011; 16: 117–122: mean R-R and heart rate — recordings from 10 s.',

  // The printed report.
  'Описание показателей, правил и источников: docs/clinical.md в документации cardilo':
    'The figures, rules and sources are described in docs/clinical.md of the cardilo documentation',
  'Сервис {service}, библиотека {library}': 'Service {service}, library {library}',
};
