// The page's English: every Russian text of the page and every text the library can send has an
// English entry, English mode shows no Russian, and Russian mode shows the system's own texts
// unchanged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join, dirname, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PAGE } from '../src/english/page.js';
import { ACCESS } from '../src/english/access.js';
import { LIBRARY } from '../src/english/library.js';
import { setLanguage, t } from '../src/language.js';
import { fixedLanguage } from '../src/settings.js';
import { resultRows, resultNotice } from '../src/results.js';
import { detailsView } from '../src/norms.js';
import { qualityLines } from '../src/quality.js';
import { formatDateTime, formatValue } from '../src/format.js';
import { functionalStateTexts, parsStateTexts, tooFewIntervalsNotice } from '../tools/library-texts.mjs';

const CYRILLIC = /[А-Яа-яЁё]/;
const SRC = join(dirname(fileURLToPath(import.meta.url)), '../src');
const PAGE_TABLES = { ...PAGE, ...ACCESS };

// Comments, and the string literals of a script (with `quotes` only single quotes and backticks, as
// in a template, whose attributes are double-quoted expressions).
const SCRIPT_TOKEN = /\/\/[^\n]*|\/\*[\s\S]*?\*\/|'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"|`(?:[^`\\]|\\.)*`/g;
const TEMPLATE_TOKEN = /<!--[\s\S]*?-->|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\]|\\.)*`/g;

// Every Cyrillic string literal of the page's sources (but the language tables and the switch's
// names, which name each language in itself), and every Cyrillic text outside a literal (a
// template's text or attribute, which no `t` can reach).
function cyrillicInSources() {
  const walk = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? walk(join(dir, e.name)) : [join(dir, e.name)]));
  const literals = new Map(); // text -> file
  const bare = [];
  const scan = (file, code, pattern) => {
    let outside = '';
    let last = 0;
    for (const m of code.matchAll(pattern)) {
      outside += code.slice(last, m.index);
      last = m.index + m[0].length;
      const token = m[0];
      if (/^(\/\/|\/\*|<!--)/.test(token) || !CYRILLIC.test(token)) continue;
      if (token.startsWith('`')) bare.push(`${file}: a Cyrillic template literal ${token}`);
      else literals.set(new Function(`return ${token}`)(), file);
    }
    outside += code.slice(last);
    for (const line of outside.split('\n')) if (CYRILLIC.test(line)) bare.push(`${file}: ${line.trim()}`);
  };
  for (const path of walk(SRC).filter((p) => /\.(js|vue)$/.test(p))) {
    const file = relative(SRC, path);
    if (file.startsWith('english/') || file === 'language.js') continue;
    const source = readFileSync(path, 'utf8');
    if (!file.endsWith('.vue')) {
      scan(file, source, SCRIPT_TOKEN);
      continue;
    }
    const template = source.match(/<template>([\s\S]*)<\/template>\s*<script>/);
    const script = source.match(/<script>([\s\S]*)<\/script>/);
    if (template) scan(file, template[1], TEMPLATE_TOKEN);
    if (script) scan(file, script[1], SCRIPT_TOKEN);
  }
  return { literals, bare };
}

const places = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

test('every Russian text of the page is written once, as a literal with an English entry', () => {
  const { literals, bare } = cyrillicInSources();
  assert.ok(literals.size > 50, `${literals.size} texts found`);
  assert.deepEqual(bare, [], 'Russian text that no t() can reach');
  const missing = [...literals].filter(([text]) => PAGE_TABLES[text] === undefined).map(([text, file]) => `${file}: ${text}`);
  assert.deepEqual(missing, [], 'texts without an English entry');
  const unused = Object.keys(PAGE).filter((key) => !literals.has(key));
  assert.deepEqual(unused, [], 'entries of english/page.js that no source uses');
});

test('each English entry is English and keeps its Russian key\'s places', () => {
  for (const [russian, english] of Object.entries({ ...PAGE_TABLES, ...LIBRARY })) {
    assert.ok(!CYRILLIC.test(english), `the entry for "${russian}" is not English: "${english}"`);
    assert.ok(english.trim() !== '', `the entry for "${russian}" is empty`);
    assert.deepEqual(places(english), places(russian), `the places of "${russian}"`);
    assert.ok(!english.includes('^n'), `the entry for "${russian}" needs no line marks`);
  }
});

test('every text the library can send has an English entry, and the library has no other', () => {
  const pars = parsStateTexts();
  assert.equal(pars.length, 6, 'PARSStateText returns six texts');
  const grid = functionalStateTexts();
  assert.equal(grid.declared, 25, 'the verdicts are a 5 x 5 grid');
  assert.equal(grid.texts.length, grid.declared, 'every verdict of the grid was read');
  const notice = tooFewIntervalsNotice();
  assert.match(notice, CYRILLIC);
  const sent = [...pars, ...grid.texts, notice];
  assert.equal(new Set(sent).size, sent.length, 'each text once');
  for (const text of sent) assert.ok(CYRILLIC.test(text) && LIBRARY[text] !== undefined, `no English for "${text}"`);
  assert.deepEqual(Object.keys(LIBRARY).filter((key) => !sent.includes(key)), [], 'entries for texts the library does not send');
});

test('the page address fixes the language for a kiosk, or leaves the default', () => {
  const cases = [['?lang=en', 'en'], ['?lang=ru', 'ru'], ['?staff=1&lang=en', 'en'], ['', null], ['?lang=EN', null], ['?lang=de', null], ['?lang=', null], [undefined, null]];
  for (const [search, want] of cases) assert.equal(fixedLanguage(search), want, String(search));
});

test('t: Russian as written, English from the tables, places filled in either language', (t_) => {
  t_.after(() => setLanguage('ru'));
  const tooFew = tooFewIntervalsNotice();
  setLanguage('ru');
  assert.equal(t('Подробнее'), 'Подробнее');
  assert.equal(t('{m} мин {s} с', { m: 2, s: 5 }), '2 мин 5 с');
  assert.equal(t('a text with no entry'), 'a text with no entry');
  setLanguage('en');
  assert.equal(t('Подробнее'), 'Details');
  assert.equal(t('{m} мин {s} с', { m: 2, s: 5 }), '2 min 5 s');
  assert.equal(t('{names}: нет значения — {why}.', { names: 'SI', why: '{x}' }), 'SI: no value — {x}.', 'a value is not filled again');
  assert.equal(resultNotice({ what: 'results', info: tooFew }), LIBRARY[tooFew]);
  setLanguage('de');
  assert.equal(t('Подробнее'), 'Подробнее', 'an unknown language is Russian');
});

// A measurement's results and details as the page words them, in English: no Cyrillic anywhere; in
// Russian the system's own words.
test('results, details, quality and dates in English carry no Russian; in Russian they are unchanged', (t_) => {
  t_.after(() => setLanguage('ru'));
  const pars = parsStateTexts();
  const grid = functionalStateTexts().texts;
  const details = {
    rr: Array.from({ length: 100 }, (_, i) => 800 + (i % 7) * 10),
    removed: [3, 4],
    received: 100,
    accepted: 98,
    sync_errors: 2,
    rrnn: 830, hr: 72.3, sdnn: 20.5, rmssd: null, pnn50: null, cv: 2.5, sd1: null, sd2: 25, mo: 825, amo: 40, mxdmn: 0, si: null,
    vlf: null, lf: 40, hf: 0, lfnu: null, lf_hf: null, criteria: [-1, 0, 1, 2, -2],
  };
  const words = (person) => {
    const view = detailsView(details, person);
    const rows = view.groups.flatMap((g) => [g.title, g.legend, ...g.rows.flatMap((r) => [r.label, r.unit, r.value, r.norm])]);
    return [...rows, ...view.footnotes.map((f) => f.text), ...view.bands.map((b) => b.text), view.normsLine,
      ...qualityLines(details).flatMap((l) => [l.label, l.value])].join('\n');
  };
  const people = [{}, { sex: 'male', age: 50 }, { sex: 'female', age: 80 }];
  const russian = people.map(words);
  assert.match(russian[0], /нужна запись не короче 3 мин \(Choi и др\., 2017\); это измерение длилось 1:22\./);
  assert.match(russian[0], /Принято\n98 \(98,0 %\)/);

  setLanguage('en');
  for (const [i, person] of people.entries()) assert.doesNotMatch(words(person), CYRILLIC, `details for ${JSON.stringify(person)}`);
  const english = words(people[0]);
  assert.match(english, /SDNN, LF, HF, LFnu, LF\/HF: needs a recording of at least 3 min \(Choi et al\., 2017\); this measurement lasted 1:22\./);
  assert.match(english, /Accepted\n98 \(98\.0 %\)/, 'the English decimal point');
  assert.match(words(people[1]), /Range of heart rate: ELSA-Brasil, men aged 35–74/);
  assert.match(words(people[2]), /No range of heart rate for age 80 \(ELSA-Brasil: ages 35–74\)/);
  assert.equal(formatValue(-0.25, 2), '−0.25');
  assert.equal(formatDateTime(new Date(2026, 11, 7, 9, 5)), '2026-12-07 09:05');
  for (const [p, state] of pars.entries()) {
    for (const [f, verdict] of grid.entries()) {
      const rows = resultRows({ what: 'results', pulse: 60, pulsef: 60.1, pars: p, pars_text: state, fs_index: f + 1, fs_text: verdict });
      assert.doesNotMatch(JSON.stringify(rows), CYRILLIC, `PARS ${p}, verdict ${f + 1}`);
    }
  }

  setLanguage('ru');
  assert.deepEqual(people.map(words), russian, 'back in Russian, the same words');
  assert.equal(formatDateTime(new Date(2026, 11, 7, 9, 5)), '07.12.2026 09:05');
});
