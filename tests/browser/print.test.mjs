// The printed report: the page's print media rendered to PDF by Chromium and read back with
// pdfinfo and pdftotext (poppler-utils): one A4 page with the results, the quality of the recording,
// the details with their footnotes, the pictures, the sources and the versions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appState, screenshotDir } from './lib/browser.mjs';
import { useBrowser, pageAtInstruction } from './lib/kiosk.mjs';
import { messages, seriesOf, toDone } from './lib/results.mjs';
import { scratchFolder } from './lib/scratch.mjs';

const holder = useBrowser();

// The page printed to one A4 page: its text, white space made single. A copy goes to the screenshots.
async function printed(page, name) {
  const folder = scratchFolder('cardilo-print-');
  const pdf = join(folder, 'report.pdf');
  writeFileSync(pdf, await page.pdf({ format: 'A4', preferCSSPageSize: true, printBackground: true }));
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, `${name}.pdf`), readFileSync(pdf));
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  assert.match(info, /^Pages:\s+1$/m);
  assert.match(info, /^Page size:\s+59[45]\.\d+ x 841\.\d+ pts \(A4\)/m);
  return execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
}

test('the printed report: one A4 page with the results, the details and the pictures', { timeout: 90000 }, async (t) => {
  const { page, service } = await pageAtInstruction(t, holder.browser, 'longest.txt', { width: 1920, height: 1080 });
  // The browser's print dialog is the browser's; the test only sees that the button asks for it.
  await page.evaluate(() => {
    window.printed = 0;
    window.print = () => (window.printed += 1);
  });
  await toDone(page, { width: 1920, height: 1080 });
  await page.waitForSelector('.more-button', { timeout: 5000 });
  assert.equal(await page.$eval('.print-report', (e) => getComputedStyle(e).display), 'none', 'nothing of the report on screen');
  await page.click('.print-button');
  assert.equal(await page.evaluate(() => window.printed), 1);

  const versions = await (await fetch(`${service.origin}/api/v1/cardilo/version`)).json();
  await page.waitForFunction(() => document.querySelector('.report-footer').textContent.includes('Сервис'));
  const text = await printed(page, 'report');
  const { details } = seriesOf('longest.txt');
  const results = messages('longest.txt').find((m) => m.what === 'results');
  const expected = [
    'Измерение вариабельности сердечного ритма',
    'Пульс: 52 (52.376846)',
    `Индекс ПАРС: 3 ((${results.pars_text.replaceAll('^n', ' ')}))`,
    'Синусовая брадикардия в сочетании с аритмией',
    'количеством артефактов.',
    `Получено интервалов: ${details.received}`, `Принято: ${details.accepted} (98,0 %)`, 'Удалено: 3 (2,0 %)',
    'Длительность записи: 2:52', 'Удалено подряд, наибольшая серия: 3', 'Ошибки связи: 0',
    'Вариационная пульсометрия', 'Статистика', 'Спектр', 'Критерии ПАРС',
    'SDNN', 'RMSSD', 'pNN50', 'SD1', 'SD2', 'MxDMn', 'LF/HF', 'HR',
    'Баллы от −2 до +2',
    '¹ SDNN, LF, HF, LFnu, LF/HF: нужна запись не короче 3 мин (Choi и др., 2017); это измерение длилось 2:52.',
    '³ VLF: нужна запись не короче 5 мин (Vest и др., 2018); это измерение длилось 2:52.',
    '⁴ LF/HF: нет значения — в диапазоне HF нет мощности.',
    'Нормы — для взрослых в покое по записям 5 мин; это измерение длилось 2 мин 52 с, принято интервалов: 147. Киоск не ставит диагноз.',
    'Ритмограмма', 'Распределение интервалов', 'Диаграмма Пуанкаре',
    'Dantas E.M.', 'Psychophysiology 2018', 'Vest A.N.', 'Choi J.H.', 'Munoz M.L.', 'Nussinovitch U.',
    'Описание показателей, правил и источников: docs/clinical.md в документации cardilo.',
    `Сервис ${versions.service_version}, библиотека ${versions.library_version || '—'}.`,
  ];
  for (const piece of expected) assert.ok(text.includes(piece), `the report says "${piece}"`);
  assert.match(text, /\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}/, 'date and time');
  for (const absent of ['Тест окончен', 'Новый тест', 'Подробнее', 'Печать', 'Много помех', 'Нормы ЧСС']) assert.ok(!text.includes(absent), `no "${absent}" on paper`);
});

test('the printed report of a poor recording for staff: the advice, the range used for the person, not their age', { timeout: 90000 }, async (t) => {
  const { page } = await pageAtInstruction(t, holder.browser, 'noisy.txt', { width: 1280, height: 800 }, '?staff=1');
  await toDone(page, { width: 1280, height: 800 });
  await page.waitForSelector('.more-button', { timeout: 5000 });
  await page.click('.more-button');
  await page.fill('.person-age', '47');
  await page.click('.person-female');
  assert.deepEqual(await appState(page, 'vm.person'), { age: '47', sex: 'female' });
  const text = await printed(page, 'report-poor');
  for (const piece of [
    'Много помех в записи: рекомендуем повторить измерение',
    'Получено интервалов: 150', 'Принято: 138 (92,0 %)', 'Удалено: 12 (8,0 %)', 'Длительность записи: 2:50', 'Ошибки связи: 37',
    'Нормы ЧСС: ELSA-Brasil, женщины 35–74 лет', '52–84',
  ]) assert.ok(text.includes(piece), `the report says "${piece}"`);
  for (const absent of ['47 лет', 'озраст']) assert.ok(!text.includes(absent), `no "${absent}" on paper`);
});
