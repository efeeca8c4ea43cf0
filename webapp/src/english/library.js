// The texts the measurement library sends, keyed by the exact Russian text as sent ("^n" marks and
// all; the page turns the marks into spaces after the lookup). Written for the person at the kiosk:
// the meaning of each verdict in plain clinical English rather than word for word.
// tests/english.test.mjs reads the Russian texts from the library's sources and fails on a missing entry.
export const LIBRARY = {
  // PARS state texts, from the lowest score to the highest.
  'Состояние оптимального рабочего напряжения':
    'Optimal working strain of the regulatory systems',
  'Умеренное напряжение регуляторных систем с вовлечением^nдополнительных функциональных резервов':
    'Moderate strain of the regulatory systems, drawing on additional functional reserves',
  'Выраженное напряжение регуляторных систем с активной^nмобилизацией защитных механизмов':
    'Pronounced strain of the regulatory systems, with active mobilisation of protective mechanisms',
  'Перенапряжение регуляторных систем':
    'Overstrain of the regulatory systems',
  'Истощение (астенизация) регуляторных систем':
    'Exhaustion (asthenia) of the regulatory systems',
  'Срыв адаптационных механизмов регуляции':
    'Breakdown of the adaptive mechanisms of regulation',
  // The notice that replaces the results when too few intervals remain.
  'Количество RR-интервалов слишком мало для обработки...': 'Too few RR intervals to analyse...',
  // Functional-state verdicts, in grid order: rows from slow to fast heart rate, columns from
  // high to absent variability.
  // 1
  'Синусовая брадикардия в сочетании с аритмией – редкий нестабильный пульс.^nВыраженное преобладание парасимпатического отдела ВНС при доминировании^nавтономного контура регуляции. Слабое напряжение регуляторных систем. Может^nотражать утомление вследствие перетренированности; для спортсменов высокой^nквалификации – рабочее состояние. Возможна некачественная запись с большим^nколичеством артефактов.':
    'Sinus bradycardia with sinus arrhythmia – a slow, irregular pulse. Marked predominance of the parasympathetic nervous system, with the autonomous regulatory circuit dominant. Low strain on the regulatory systems. May reflect fatigue from overtraining; in elite athletes, a normal working state. The recording may be of poor quality, with many artefacts.',
  // 2
  'Синусовая брадикардия при умеренной аритмии – редкий умеренно нестабильный^nпульс. Высокие адаптационные возможности организма. Низкий уровень нервного^nнапряжения, хорошая переносимость физических нагрузок. Вариант нормы для^nтренированного человека.':
    'Sinus bradycardia with moderate sinus arrhythmia – a slow, moderately irregular pulse. High adaptive capacity of the body. Low nervous tension, good tolerance of physical exercise. A normal variant in a trained person.',
  // 3
  'Синусовая брадикардия при среднем уровне вариативности. Незначительное^nпреобладание парасимпатического отдела ВНС. Сбалансированное влияние^nцентрального и автономного контуров регуляции. Напряжение регуляторных систем^nниже среднего. Низкий уровень эмоционального напряжения у здорового человека.':
    'Sinus bradycardia with average heart rate variability. Slight predominance of the parasympathetic nervous system. Balanced influence of the central and autonomous regulatory circuits. Strain on the regulatory systems below average. Low emotional tension in a healthy person.',
  // 4
  'Синусовая брадикардия в сочетании с ригидным ритмом – редкий умеренно^nстабильный пульс. Повышенная активность трофотропных механизмов и^nпарасимпатического отдела ВНС при доминировании центрального контура^nрегуляции. Умеренное напряжение регуляторных систем, характерное для^nхронического стресса.':
    'Sinus bradycardia with a rigid rhythm – a slow, fairly steady pulse. Increased activity of the restorative (trophotropic) mechanisms and the parasympathetic nervous system, with the central regulatory circuit dominant. Moderate strain on the regulatory systems, typical of chronic stress.',
  // 5
  'Брадикардия в сочетании с синусовой изометрией (авариабельность^nсердечного ритма) – редкий стабильный пульс. Резкое преобладание центрального^nконтура регуляции. Выраженное напряжение регуляторных систем, нарушение^nбаланса между звеньями регуляции. Может быть признаком перетренированности.':
    'Bradycardia with a fixed sinus rhythm (no heart rate variability) – a slow, steady pulse. Sharp predominance of the central regulatory circuit. Pronounced strain on the regulatory systems; the balance between the levels of regulation is disturbed. May be a sign of overtraining.',
  // 6
  'Нормо-брадикардия при аритмии – умеренно редкий нестабильный пульс.^nПреобладание парасимпатического отдела ВНС при выраженной активности^nавтономного контура регуляции. Слабое напряжение регуляторных систем. Может^nотражать утомление вследствие перетренированности; для спортсменов – рабочее^nсостояние. Возможна некачественная запись с артефактами.':
    'Low-normal heart rate with sinus arrhythmia – a fairly slow, irregular pulse. Predominance of the parasympathetic nervous system, with marked activity of the autonomous regulatory circuit. Low strain on the regulatory systems. May reflect fatigue from overtraining; in athletes, a normal working state. The recording may be of poor quality, with artefacts.',
  // 7
  'Нормо-брадикардия при умеренной аритмии. Умеренное преобладание^nпарасимпатического отдела ВНС. Оптимальное рабочее состояние с высокими^nфункциональными возможностями организма. Низкий уровень нервного напряжения,^nхорошая устойчивость к нагрузкам.':
    'Low-normal heart rate with moderate sinus arrhythmia. Moderate predominance of the parasympathetic nervous system. An optimal working state with high functional capacity. Low nervous tension, good resilience to exertion.',
  // 8
  'Нормо-брадикардия при среднем уровне вариативности. Сбалансированное влияние^nцентрального и автономного контуров регуляции. Напряжение регуляторных систем^nниже среднего. Состояние нормы с достаточно высокими функциональными^nвозможностями организма.':
    'Low-normal heart rate with average variability. Balanced influence of the central and autonomous regulatory circuits. Strain on the regulatory systems below average. A normal state with fairly high functional capacity.',
  // 9
  'Нормо-брадикардия на фоне ригидного ритма. Усиление влияния^nпарасимпатического отдела ВНС на сердечный ритм при доминировании^nцентрального контура регуляции. Умеренное напряжение регуляторных систем,^nхарактерное для состояния хронического стресса.':
    'Low-normal heart rate with a rigid rhythm. Increased parasympathetic influence on the heart rhythm, with the central regulatory circuit dominant. Moderate strain on the regulatory systems, typical of chronic stress.',
  // 10
  'Нормо-брадикардия в сочетании с синусовой изометрией (авариабельность^nсердечного ритма) – умеренно редкий стабильный пульс. Резкое преобладание^nцентрального контура регуляции над автономным. Выраженное напряжение^nрегуляторных систем, нарушение баланса между звеньями регуляции. Может быть^nпризнаком перетренированности.':
    'Low-normal heart rate with a fixed sinus rhythm (no heart rate variability) – a fairly slow, steady pulse. Sharp predominance of the central regulatory circuit over the autonomous one. Pronounced strain on the regulatory systems; the balance between the levels of regulation is disturbed. May be a sign of overtraining.',
  // 11
  'Нормокардия при выраженной аритмии – нестабильный пульс при средних^nзначениях ЧСС. Выраженное доминирование автономного контура регуляции. Слабое^nнапряжение регуляторных систем. Может отражать выраженное утомление^nвследствие перетренированности. Возможна некачественная запись с большим^nколичеством артефактов.':
    'Normal heart rate with marked sinus arrhythmia – an irregular pulse at an average rate. Marked dominance of the autonomous regulatory circuit. Low strain on the regulatory systems. May reflect marked fatigue from overtraining. The recording may be of poor quality, with many artefacts.',
  // 12
  'Нормокардия при умеренной аритмии – умеренно нестабильный пульс при^nсредних значениях ЧСС. Состояние, близкое к оптимальному. Умеренное^nдоминирование автономного контура регуляции. Высокие функциональные резервы^nорганизма, низкий уровень напряжения регуляторных систем.':
    'Normal heart rate with moderate sinus arrhythmia – a moderately irregular pulse at an average rate. A near-optimal state. Moderate dominance of the autonomous regulatory circuit. High functional reserves, low strain on the regulatory systems.',
  // 13
  'Нормокардия при среднем уровне вариативности. Сбалансированное влияние^nсимпатического и парасимпатического отделов ВНС, центрального и автономного^nконтуров регуляции. Состояние нормы с незначительным повышением напряжения^nрегуляторных систем.':
    'Normal heart rate with average variability. Balanced influence of the sympathetic and parasympathetic nervous systems and of the central and autonomous regulatory circuits. A normal state with slightly increased strain on the regulatory systems.',
  // 14
  'Нормокардия в сочетании с ригидным ритмом – низкая вариабельность при^nсредних значениях ЧСС. Умеренное доминирование центрального контура регуляции^nи симпатического отдела ВНС. Средний уровень функциональных возможностей^nорганизма. Напряжение регуляторных систем выше среднего.':
    'Normal heart rate with a rigid rhythm – low variability at an average rate. Moderate dominance of the central regulatory circuit and the sympathetic nervous system. Average functional capacity. Strain on the regulatory systems above average.',
  // 15
  'Нормокардия в сочетании с синусовой изометрией (авариабельность сердечного^nритма) – стабильный пульс при средних значениях ЧСС. Резкое преобладание^nцентрального контура регуляции и симпатического отдела ВНС. Выраженное^nнапряжение регуляторных систем. Может быть признаком перетренированности.':
    'Normal heart rate with a fixed sinus rhythm (no heart rate variability) – a steady pulse at an average rate. Sharp predominance of the central regulatory circuit and the sympathetic nervous system. Pronounced strain on the regulatory systems. May be a sign of overtraining.',
  // 16
  'Нормо-тахикардия при выраженной аритмии – нестабильный пульс при умеренно^nзавышенных значениях ЧСС. Выраженное доминирование автономного контура^nрегуляции при нарастающем влиянии симпатического отдела ВНС. Слабое^nнапряжение регуляторных систем. Может отражать выраженное утомление и^nперенапряжение. Возможна некачественная запись.':
    'High-normal heart rate with marked sinus arrhythmia – an irregular pulse at a moderately raised rate. Marked dominance of the autonomous regulatory circuit, with a growing sympathetic influence. Low strain on the regulatory systems. May reflect marked fatigue and overstrain. The recording may be of poor quality.',
  // 17
  'Нормо-тахикардия при умеренной аритмии – умеренно нестабильный пульс^nпри значениях ЧСС выше среднего. Умеренное доминирование автономного контура^nрегуляции при влиянии симпатического отдела ВНС. Высокие функциональные^nрезервы организма. Незначительно повышенный уровень нервного напряжения.':
    'High-normal heart rate with moderate sinus arrhythmia – a moderately irregular pulse at an above-average rate. Moderate dominance of the autonomous regulatory circuit, under sympathetic influence. High functional reserves. Slightly raised nervous tension.',
  // 18
  'Нормо-тахикардия при среднем уровне вариативности. Сбалансированное влияние^nцентрального и автономного контуров регуляции при нарастающем влиянии^nсимпатического отдела ВНС. Состояние нормы с незначительным повышением^nнапряжения регуляторных систем. Умеренные признаки стресса.':
    'High-normal heart rate with average variability. Balanced influence of the central and autonomous regulatory circuits, with a growing sympathetic influence. A normal state with slightly increased strain on the regulatory systems. Moderate signs of stress.',
  // 19
  'Нормо-тахикардия в сочетании с ригидным ритмом – низкая вариабельность^nпри умеренно завышенных значениях ЧСС. Значительное доминирование^nцентрального контура регуляции и симпатического отдела ВНС. Функциональные^nвозможности организма ниже среднего. Напряжение регуляторных систем выше^nсреднего.':
    'High-normal heart rate with a rigid rhythm – low variability at a moderately raised rate. Considerable dominance of the central regulatory circuit and the sympathetic nervous system. Functional capacity below average. Strain on the regulatory systems above average.',
  // 20
  'Нормо-тахикардия в сочетании с синусовой изометрией (авариабельность^nсердечного ритма).Резкое преобладание центрального контура регуляции и^nсимпатического отдела ВНС. Выраженное напряжение регуляторных систем. Может^nотражать утомление и перетренированность. Выраженные признаки стресса.':
    'High-normal heart rate with a fixed sinus rhythm (no heart rate variability). Sharp predominance of the central regulatory circuit and the sympathetic nervous system. Pronounced strain on the regulatory systems. May reflect fatigue and overtraining. Pronounced signs of stress.',
  // 21
  'Тахикардия на фоне аритмии – частый нестабильный пульс. Выраженное^nдоминирование автономного контура регуляции при влиянии симпатического отдела^nВНС. Слабое напряжение регуляторных систем, низкие функциональные возможности^nорганизма. Стадия истощения стресса. Возможна некачественная запись.':
    'Tachycardia with sinus arrhythmia – a fast, irregular pulse. Marked dominance of the autonomous regulatory circuit, under sympathetic influence. Low strain on the regulatory systems, low functional capacity. The exhaustion stage of stress. The recording may be of poor quality.',
  // 22
  'Тахикардия при умеренной аритмии – частый умеренно нестабильный пульс.^nУмеренное доминирование автономного контура регуляции при влиянии^nсимпатического отдела ВНС. Напряжение регуляторных систем ниже среднего.^nНизкие функциональные возможности организма. Выраженное нервное напряжение.':
    'Tachycardia with moderate sinus arrhythmia – a fast, moderately irregular pulse. Moderate dominance of the autonomous regulatory circuit, under sympathetic influence. Strain on the regulatory systems below average. Low functional capacity. Pronounced nervous tension.',
  // 23
  'Тахикардия при среднем уровне вариативности. Сбалансированное влияние^nцентрального и автономного контуров регуляции при преобладании симпатического^nотдела ВНС. Умеренно повышенное напряжение регуляторных систем. Выраженный^nстресс. Низкие функциональные возможности и резервы организма.':
    'Tachycardia with average variability. Balanced influence of the central and autonomous regulatory circuits, with sympathetic predominance. Moderately increased strain on the regulatory systems. Pronounced stress. Low functional capacity and reserves.',
  // 24
  'Тахикардия в сочетании с ригидным ритмом – низкая вариабельность при^nзавышенных значениях ЧСС. Значительное доминирование центрального контура^nрегуляции и симпатического отдела ВНС. Низкие функциональные возможности^nорганизма, напряжение регуляторных систем выше среднего. Выраженный стресс,^nповышенная цена адаптации.':
    'Tachycardia with a rigid rhythm – low variability at a raised rate. Considerable dominance of the central regulatory circuit and the sympathetic nervous system. Low functional capacity, strain on the regulatory systems above average. Pronounced stress, with a high cost of adaptation.',
  // 25
  'Тахикардия в сочетании с изометрией – частый стабильный пульс. Выраженное^nдоминирование центрального контура регуляции и симпатического отдела ВНС.^nНизкие функциональные возможности организма. Максимальное напряжение^nрегуляторных систем, выраженный стресс. Состояние, близкое к критическому, с^nриском срыва адаптации.':
    'Tachycardia with a fixed rhythm – a fast, steady pulse. Marked dominance of the central regulatory circuit and the sympathetic nervous system. Low functional capacity. Maximal strain on the regulatory systems, pronounced stress. A near-critical state, with a risk that adaptation breaks down.',
};
