// The figures of the details view and the printed report: how each is named, its unit, its decimals,
// and what docs/clinical.md says about it: its reference range and the range's source (a published
// interval for adults at rest; none where no source we could read gives one), the ranges a source
// tabulates by sex and age, and the shortest recording its sources accept. docs/clinical.md is the
// reference for every number here; README points to it. Every text is Russian and is shown through
// `t`, so the views are in the page's language. Tested in ../tests.
import { decimalMark, t } from './language.js';
import { formatValue, shownNumber } from './format.js';
import { minutesSeconds, minutesSecondsWords, recordingMs } from './quality.js';

export const TEXTS = {
  tooShort: (names, minimum, cite, lasted) =>
    t('{names}: нужна запись не короче {minimum} ({cite}); это измерение длилось {lasted}.', { names, minimum, cite, lasted }),
  noValue: (names, why) => t('{names}: нет значения — {why}.', { names, why }),
  scoreLegend: 'Баллы от −2 до +2: 0\u00a0— ни одно из правил не выполняется, ±1\u00a0— умеренный сдвиг, ±2\u00a0— выраженный; знак\u00a0— его направление.',
  sources: 'Источники',
  normsLine: (lasted, accepted) =>
    t('Нормы — для взрослых в покое по записям 5 мин; это измерение длилось {lasted}, принято интервалов: {accepted}. Киоск не ставит диагноз.', { lasted, accepted }),
  bandUsed: (what, label) => t('Нормы {what}: {label}', { what, label }),
  noBandForAge: (what, age, source, ages) => t('Нормы {what} для {age} лет нет ({source}: {from}–{to} лет)', { what, age, source, from: ages[0], to: ages[1] }),
  high: 'выше нормы',
  low: 'ниже нормы',
};

// Each source once: `cite` is how a footnote names it, `short` how the details view lists it, `text`
// how the report does.
export const SOURCES = [
  {
    key: 'elsa',
    short: 'Dantas E.M. и др. (ELSA-Brasil). Psychophysiology 2018; 55: e13052',
    cite: 'ELSA-Brasil',
    text: 'Dantas E.M. и др. Reference values for short-term resting-state heart rate variability in healthy adults: Results from the Brazilian Longitudinal Study of Adult Health — ELSA-Brasil study. Psychophysiology 2018; 55: e13052, аннотация (2874 здоровых взрослых 35–74 лет, 5 мин в покое): ЧСС по полу.',
  },
  {
    key: 'vest2018',
    short: 'Vest A.N. и др. Physiol Meas 2018; 39: 105004',
    cite: 'Vest и др., 2018',
    text: 'Vest A.N. и др. An open source benchmarked toolbox for cardiovascular waveform and interval analysis. Physiol Meas 2018; 39: 105004: VLF — запись от 300 с; предел помех 5 %.',
  },
  {
    key: 'choi2017',
    short: 'Choi J.H. и др. Korean J Health Promot 2017; 17: 269–274',
    cite: 'Choi и др., 2017',
    text: 'Choi J.H. и др. Korean J Health Promot 2017; 17: 269–274 (1457 взрослых): SDNN, LF и HF — запись от 180 с, NN50 — от 270 с.',
  },
  {
    key: 'munoz2015',
    short: 'Munoz M.L. и др. PLoS One 2015; 10: e0138921',
    cite: 'Munoz и др., 2015',
    text: 'Munoz M.L. и др. PLoS One 2015; 10: e0138921 (3387 взрослых): RMSSD — запись от 10 с.',
  },
  {
    key: 'nussinovitch2011',
    short: 'Nussinovitch U. и др. Ann Noninvasive Electrocardiol 2011; 16: 117–122',
    cite: 'Nussinovitch и др., 2011',
    text: 'Nussinovitch U. и др. Ann Noninvasive Electrocardiol 2011; 16: 117–122: средний R-R и ЧСС — запись от 10 с.',
  },
];

export const SEXES = [
  { key: 'male', label: 'мужчина' },
  { key: 'female', label: 'женщина' },
];

// Why a figure can have no value (docs/clinical.md, "The figures").
const NO_VALUE = {
  equal: 'все принятые интервалы равны (MxDMn = 0)',
  noHf: 'в диапазоне HF нет мощности',
  noLfHf: 'в диапазонах LF и HF нет мощности',
  noSpectrum: 'в спектре нет мощности',
  noPairs: 'нет ни одной пары соседних принятых интервалов',
};

// A row: `key` names its member of the "details" message ("criteria.2" is the third criterion).
//   range       [low, high] inclusive for adults at rest, with `source`; absent: the page shows "—"
//   bands       ranges a source tabulates by sex and age: { sex, ages: [from, to], range, source, label }
//   minSeconds  the shortest recording the sources accept, with `lengthSource`
//   noValue     why the analysis can leave it without a value
//   score       a PARS criterion: a score with a sign, never a norm or a mark
const ELSA_HR = [
  { sex: 'male', ages: [35, 74], range: [48, 80], source: 'elsa', label: 'ELSA-Brasil, мужчины 35–74 лет' },
  { sex: 'female', ages: [35, 74], range: [52, 84], source: 'elsa', label: 'ELSA-Brasil, женщины 35–74 лет' },
];
const SPECTRAL_LENGTH = { minSeconds: 180, lengthSource: 'choi2017' };

export const GROUPS = [
  {
    title: 'Статистика',
    rows: [
      { key: 'rrnn', name: 'RRNN', label: 'средний R-R', unit: 'мс', decimals: 0, minSeconds: 10, lengthSource: 'nussinovitch2011' },
      { key: 'hr', name: 'HR', label: 'ЧСС', unit: 'уд/мин', decimals: 0, bands: ELSA_HR, minSeconds: 10, lengthSource: 'nussinovitch2011' },
      // Munoz et al. 2015 accept 120 s; the stricter 180 s applies.
      { key: 'sdnn', name: 'SDNN', label: 'ст. откл.', unit: 'мс', decimals: 1, minSeconds: 180, lengthSource: 'choi2017' },
      { key: 'rmssd', name: 'RMSSD', label: 'соседние R-R', unit: 'мс', decimals: 1, minSeconds: 10, lengthSource: 'munoz2015', noValue: 'noPairs' },
      { key: 'pnn50', name: 'pNN50', label: 'разности > 50', unit: '%', decimals: 1, minSeconds: 270, lengthSource: 'choi2017', noValue: 'noPairs' },
      { key: 'cv', name: 'CV', label: 'вариация', unit: '%', decimals: 1 },
      { key: 'sd1', name: 'SD1', label: 'поперёк', unit: 'мс', decimals: 1, noValue: 'noPairs' },
      { key: 'sd2', name: 'SD2', label: 'вдоль', unit: 'мс', decimals: 1, noValue: 'noPairs' },
    ],
  },
  {
    title: 'Вариационная пульсометрия',
    rows: [
      { key: 'mo', name: 'Mo', label: 'мода', unit: 'мс', decimals: 0 },
      { key: 'amo', name: 'AMo', label: 'амплитуда моды', unit: '%', decimals: 1 },
      { key: 'mxdmn', name: 'MxDMn', label: 'размах', unit: 'мс', decimals: 0 },
      { key: 'si', name: 'SI', label: 'индекс напряжения', unit: 'у. е.', decimals: 0, noValue: 'equal' },
    ],
  },
  {
    title: 'Спектр',
    rows: [
      { key: 'vlf', name: 'VLF', label: 'очень низкие', unit: '%', decimals: 1, minSeconds: 300, lengthSource: 'vest2018', noValue: 'noSpectrum' },
      { key: 'lf', name: 'LF', label: 'низкие', unit: '%', decimals: 1, ...SPECTRAL_LENGTH, noValue: 'noSpectrum' },
      { key: 'hf', name: 'HF', label: 'высокие', unit: '%', decimals: 1, ...SPECTRAL_LENGTH, noValue: 'noSpectrum' },
      { key: 'lfnu', name: 'LFnu', label: 'норм.', unit: '%', decimals: 1, ...SPECTRAL_LENGTH, noValue: 'noLfHf' },
      { key: 'lf_hf', name: 'LF/HF', label: 'баланс', unit: '', decimals: 2, ...SPECTRAL_LENGTH, noValue: 'noHf' },
    ],
  },
  {
    title: 'Критерии ПАРС',
    legend: TEXTS.scoreLegend,
    rows: [
      { key: 'criteria.0', name: 'A', label: 'суммарный эффект', unit: 'балл', decimals: 0, score: true },
      { key: 'criteria.1', name: 'B', label: 'автоматизм', unit: 'балл', decimals: 0, score: true },
      { key: 'criteria.2', name: 'C', label: 'вегет. баланс', unit: 'балл', decimals: 0, score: true },
      { key: 'criteria.3', name: 'D', label: 'устойчивость', unit: 'балл', decimals: 0, score: true },
      { key: 'criteria.4', name: 'E', label: 'подкорковые центры', unit: 'балл', decimals: 0, score: true },
    ],
  },
];

const sourceOf = (key) => SOURCES.find((s) => s.key === key);

// The value of a row in a "details" message ("criteria.2" is the third criterion).
export function detailValue(details, key) {
  const [name, index] = key.split('.');
  const value = details ? details[name] : undefined;
  if (index === undefined) return value;
  return Array.isArray(value) ? value[Number(index)] : undefined;
}

// Where a value lies against a range [low, high], decided on the number as shown (rounded to the
// row's decimals): 'low', 'high', or '' (inside, no range, no value).
export function markFor(value, decimals, range) {
  const shown = shownNumber(value, decimals);
  if (!range || shown === null) return '';
  if (shown < range[0]) return 'low';
  if (shown > range[1]) return 'high';
  return '';
}

// A range as the page writes it: "48–80", "1,5–2"; "—" for none.
export function rangeText(range) {
  if (!range) return '—';
  const f = (v) => String(v).replace('.', decimalMark());
  return range[0] === range[1] ? f(range[0]) : `${f(range[0])}–${f(range[1])}`;
}

// The person as staff entered them: sex 'male', 'female' or '' and age a number or null (an empty or
// unreadable field is no age).
export function personContext(person) {
  const sex = person && (person.sex === 'male' || person.sex === 'female') ? person.sex : '';
  const text = person && person.age !== undefined && person.age !== null ? String(person.age).trim() : '';
  const age = text === '' ? null : Number(text);
  return { sex, age: Number.isFinite(age) ? age : null };
}

// The band of a row for the person: one tabulated for their sex whose ages hold their age (any age
// of the band when none was entered); null when none fits.
export function bandFor(row, person) {
  if (!row.bands || !person.sex) return null;
  return row.bands.find((b) => b.sex === person.sex && (person.age === null || (person.age >= b.ages[0] && person.age <= b.ages[1]))) || null;
}

const SUPERSCRIPTS = ['¹', '²', '³', '⁴', '⁵', '⁶', '⁷', '⁸', '⁹'];
const noteMark = (n) => SUPERSCRIPTS[n - 1] || `(${n})`;

// The details of one measurement as the details view and the report show them, for a person as
// staff entered them (or nobody): the groups of rows { key, name, label, unit, value, mark, norm,
// valueNotes, normNotes }, the footnotes { mark, text } (reasons shared by several rows are one
// footnote naming them all), the bands used or not ({ text, used }), and the line under the tables.
export function detailsView(details, person = {}) {
  const who = personContext(person);
  const ms = recordingMs(details);
  const seconds = ms / 1000;
  const notes = new Map(); // reason -> { names, text(names) }, in the order of the rows
  const note = (id, name, text) => {
    if (!notes.has(id)) notes.set(id, { names: [], text, mark: noteMark(notes.size + 1) });
    notes.get(id).names.push(name);
    return notes.get(id).mark;
  };
  const bands = [];

  const groups = GROUPS.map((group) => ({
    title: t(group.title),
    legend: group.legend ? t(group.legend) : '',
    rows: group.rows.map((row) => {
      const value = detailValue(details, row.key);
      const shown = formatValue(value, row.decimals);
      const tooShort = row.minSeconds !== undefined && seconds < row.minSeconds;
      const valueNotes = [];
      const normNotes = [];
      if (tooShort) {
        const cite = t(sourceOf(row.lengthSource).cite);
        normNotes.push(note(`length:${row.minSeconds}:${row.lengthSource}`, row.name, (names) =>
          TEXTS.tooShort(names, minutesSecondsWords(row.minSeconds * 1000), cite, minutesSeconds(ms))));
      }
      if (shown === '—' && row.noValue) valueNotes.push(note(`value:${row.noValue}`, row.name, (names) => TEXTS.noValue(names, t(NO_VALUE[row.noValue]))));

      let range = null;
      if (!tooShort && !row.score) {
        const band = bandFor(row, who);
        if (band) {
          range = band.range;
          bands.push({ text: TEXTS.bandUsed(t(row.label), t(band.label)), used: true });
        } else {
          range = row.range || null;
          const ofSex = row.bands && who.sex && who.age !== null ? row.bands.find((b) => b.sex === who.sex) : null;
          if (ofSex) bands.push({ text: TEXTS.noBandForAge(t(row.label), who.age, t(sourceOf(ofSex.source).cite), ofSex.ages), used: false });
        }
      }
      return {
        key: row.key,
        name: row.name,
        label: t(row.label),
        unit: t(row.unit),
        value: row.score && shownNumber(value, 0) > 0 ? `+${shown}` : shown,
        mark: row.score ? '' : markFor(value, row.decimals, range),
        norm: row.score ? '' : rangeText(range),
        valueNotes,
        normNotes,
      };
    }),
  }));

  const footnotes = [...notes.values()].map((n) => ({ mark: n.mark, text: `${n.mark} ${n.text(n.names.join(', '))}` }));
  return { groups, footnotes, bands, normsLine: TEXTS.normsLine(minutesSecondsWords(ms), details.accepted) };
}
