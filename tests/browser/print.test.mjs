// The printed report: the page's print media rendered to PDF by Chromium and read back with
// pdfinfo and pdftotext (poppler-utils): one A4 page with the results, the details and the pictures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { screenshotDir } from './lib/browser.mjs';
import { useBrowser, pageAtInstruction } from './lib/kiosk.mjs';
import { messages, seriesOf, toDone } from './lib/results.mjs';

const holder = useBrowser();

test('the printed report: one A4 page with the results, the details and the pictures', { timeout: 90000 }, async (t) => {
  const { page } = await pageAtInstruction(t, holder.browser, 'longest.txt', { width: 1920, height: 1080 });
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

  const folder = mkdtempSync(join(tmpdir(), 'cardilo-print-'));
  const pdf = join(folder, 'report.pdf');
  writeFileSync(pdf, await page.pdf({ format: 'A4', preferCSSPageSize: true, printBackground: true }));
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, 'report.pdf'), readFileSync(pdf));
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  assert.match(info, /^Pages:\s+1$/m);
  assert.match(info, /^Page size:\s+59[45]\.\d+ x 841\.\d+ pts \(A4\)/m);
  const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  const { details } = seriesOf('longest.txt');
  const results = messages('longest.txt').find((m) => m.what === 'results');
  const expected = [
    'Измерение вариабельности сердечного ритма',
    'Пульс: 52 (52.376846)',
    `Индекс ПАРС: 3 ((${results.pars_text.replaceAll('^n', ' ')}))`,
    'Синусовая брадикардия в сочетании с аритмией',
    'количеством артефактов.',
    `получено ${details.received}, принято ${details.accepted}`,
    'Вариационная пульсометрия', 'Статистика', 'Спектр', 'Критерии ПАРС',
    'SDNN', 'RMSSD', 'pNN50', 'SD1', 'SD2', 'MxDMn', 'LF/HF',
    'Ритмограмма', 'Распределение интервалов', 'Диаграмма Пуанкаре',
    'Task Force', 'Баевский', 'Shaffer',
  ];
  for (const piece of expected) assert.ok(text.includes(piece), `the report says "${piece}"`);
  assert.match(text, /\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}/, 'date and time');
  for (const absent of ['Тест окончен', 'Новый тест', 'Подробнее', 'Печать']) assert.ok(!text.includes(absent), `no "${absent}" on paper`);
});
