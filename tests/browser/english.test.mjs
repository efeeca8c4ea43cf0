// The page in English: the language switch on the instruction and the results (each language named
// in itself, a press that only chooses the language, the keyboard, the return to Russian at the next
// reset unless the address fixed English), the details, a poor recording and the staff fields in
// English at both sizes with their screenshots, and the printed report with no Russian on paper.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Service, recording } from './lib/service.mjs';
import { openPage, waitForScreen, screenOf, screenshot, screenshotDir } from './lib/browser.mjs';
import { SIZES, sizeName, useBrowser, expectFits, pageAtInstruction } from './lib/kiosk.mjs';
import { messages, toDone } from './lib/results.mjs';
import { expectEnglish, expectEnglishText } from './lib/english.mjs';
import { LIBRARY } from '../../webapp/src/english/library.js';
import { scratchFolder } from './lib/scratch.mjs';

const holder = useBrowser();

// The switch as a person meets it: its buttons' names, languages, state and size.
async function languageSwitch(page) {
  return page.$$eval('.language-button', (buttons) => buttons.map((b) => {
    const r = b.getBoundingClientRect();
    return { name: b.textContent.trim(), lang: b.lang, pressed: b.getAttribute('aria-pressed'), width: r.width, height: r.height };
  }));
}

const documentLanguage = (page) => page.evaluate(() => ({ lang: document.documentElement.lang, title: document.title }));
const RUSSIAN = { lang: 'ru', title: 'Измерение вариабельности сердечного ритма' };
const ENGLISH = { lang: 'en', title: 'Heart rate variability measurement' };

test('the language switch: on the instruction and the results only, a press chooses the language and starts nothing, Russian again after the return', { timeout: 120000 }, async (t) => {
  const size = { width: 1280, height: 800 };
  const { page, requests, service } = await pageAtInstruction(t, holder.browser, 'longest.txt', size, '?return=4');
  assert.deepEqual(await documentLanguage(page), RUSSIAN);
  const buttons = await languageSwitch(page);
  assert.deepEqual(buttons.map(({ name, lang, pressed }) => [name, lang, pressed]), [['Русский', 'ru', 'true'], ['English', 'en', 'false']]);
  for (const b of buttons) assert.ok(b.width >= 44 && b.height >= 44, `${b.name}: ${b.width} x ${b.height}`);
  assert.equal((await page.textContent('.status-title')).trim(), 'Инструкция');

  // The keyboard reaches the switch and works it: Tab to a button, Enter or Space presses it.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'Русский', 'the switch comes first');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'English');
  assert.equal(await page.evaluate(() => document.activeElement.matches(':focus-visible')), true, 'a visible focus');
  await page.keyboard.press('Enter');
  assert.deepEqual(await documentLanguage(page), ENGLISH);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Space');
  assert.deepEqual(await documentLanguage(page), RUSSIAN);
  assert.equal(await screenOf(page), 'connected', 'the keys started no test');

  // A press or a touch on the switch changes the language and leaves the instruction as it is.
  await page.click('.language-en');
  await page.waitForTimeout(600);
  assert.equal(await screenOf(page), 'connected', 'the press started no test');
  assert.equal(requests.filter((r) => r.method === 'POST' && r.url === `${service.origin}/api/v1/cardilo`).length, 0);
  assert.deepEqual(await documentLanguage(page), ENGLISH);
  assert.equal((await page.textContent('.status-title')).trim(), 'Instructions');
  assert.deepEqual((await languageSwitch(page)).map((b) => b.pressed), ['false', 'true']);
  await expectEnglish(page, 'instruction after the switch');
  await page.click('.language-ru');
  assert.equal(await screenOf(page), 'connected');
  assert.deepEqual(await documentLanguage(page), RUSSIAN);

  // No switch while the test runs; on the results it is back, in the language chosen.
  await page.click('.language-en');
  await page.mouse.click(size.width / 2, size.height - 40);
  await waitForScreen(page, 'processing');
  assert.equal(await page.$$eval('.language-switch', (e) => e.length), 0, 'no switch during the test');
  await waitForScreen(page, 'done', 30000);
  await page.waitForSelector('.more-button', { timeout: 5000 });
  assert.deepEqual((await languageSwitch(page)).map((b) => b.pressed), ['false', 'true']);
  await expectEnglish(page, 'results');
  const results = messages('longest.txt').find((m) => m.what === 'results');
  assert.equal((await page.innerText('.conclusion')).trim(), LIBRARY[results.fs_text]);
  await page.click('.language-ru');
  assert.equal((await page.innerText('.conclusion')).trim(), results.fs_text.replaceAll('^n', ' '), 'the library\'s own text in Russian');
  await page.click('.language-en');

  // Left alone, the results go back to the start, and the start is Russian again.
  await page.waitForEvent('load', { timeout: 10000 });
  await waitForScreen(page, 'connected');
  assert.deepEqual(await documentLanguage(page), RUSSIAN);
  assert.equal((await page.textContent('.status-title')).trim(), 'Инструкция');
});

test('a kiosk set up for English: the address fixes it, every reset returns to it, and no switch while connecting or after an error', { timeout: 90000 }, async (t) => {
  const service = await Service.start({ emulate: recording('longest.txt') });
  t.after(() => service.stop());
  const { page, context } = await openPage(holder.browser, { width: 1280, height: 800 });
  t.after(() => context.close());
  await page.goto(`${service.origin}/?lang=en&return=3`);
  await waitForScreen(page, 'connecting');
  assert.equal(await page.$$eval('.language-switch', (e) => e.length), 0, 'no switch while connecting');
  assert.deepEqual(await documentLanguage(page), ENGLISH);
  await waitForScreen(page, 'connected');
  await page.click('.language-ru');
  assert.deepEqual(await documentLanguage(page), RUSSIAN);
  await page.mouse.click(640, 760);
  await waitForScreen(page, 'done', 30000);
  await page.waitForEvent('load', { timeout: 10000 });
  await waitForScreen(page, 'connected');
  assert.deepEqual(await documentLanguage(page), ENGLISH, 'the fixed language after the return');

  // The device lost: the error screen has no switch and speaks English.
  await service.stop();
  await waitForScreen(page, 'connectError');
  assert.equal(await page.$$eval('.language-switch', (e) => e.length), 0, 'no switch on the error screen');
  await expectEnglish(page, 'error');
});

test('the details, a poor recording and the staff fields in English at both sizes', { timeout: 150000 }, async (t) => {
  for (const size of SIZES) {
    const name = `en-${sizeName(size)}`;
    await t.test(sizeName(size), async (tt) => {
      const { page } = await pageAtInstruction(tt, holder.browser, 'noisy.txt', size, '?staff=1&lang=en');
      await toDone(page, size);
      await page.waitForSelector('.more-button', { timeout: 5000 });
      await page.waitForSelector('.results .rhythm canvas', { timeout: 5000 });
      assert.equal((await page.textContent('.results-poor')).trim(), 'A lot of noise in the recording: we recommend repeating the measurement');
      await expectFits(page, 'results of a poor recording');
      await expectEnglish(page, 'results of a poor recording');
      await screenshot(page, `ui-results-poor-${name}`);

      await page.click('.more-button');
      await page.waitForSelector('.details');
      await expectFits(page, 'details');
      await expectEnglish(page, 'details');
      await screenshot(page, `ui-details-${name}`);
      await page.fill('.person-age', '50');
      await page.click('.person-male');
      assert.deepEqual(await page.$$eval('.details .details-band', (b) => b.map((e) => e.textContent.trim())), ['Range of heart rate: ELSA-Brasil, men aged 35–74']);
      await expectFits(page, 'details with the staff fields');
      await expectEnglish(page, 'details with the staff fields');
      await screenshot(page, `ui-details-staff-${name}`);
      await page.fill('.person-age', '80');
      assert.deepEqual(await page.$$eval('.details .details-band', (b) => b.map((e) => e.textContent.trim())), ['No range of heart rate for age 80 (ELSA-Brasil: ages 35–74)']);
      await expectEnglish(page, 'details outside the band\'s ages');
      await expectFits(page, 'details outside the band\'s ages');
    });
  }
});

test('the printed report in English: one A4 page, nothing Russian on it', { timeout: 90000 }, async (t) => {
  const { page, service } = await pageAtInstruction(t, holder.browser, 'noisy.txt', { width: 1920, height: 1080 }, '?lang=en&staff=1');
  await toDone(page, { width: 1920, height: 1080 });
  await page.waitForSelector('.more-button', { timeout: 5000 });
  await page.click('.more-button');
  await page.fill('.person-age', '47');
  await page.click('.person-female');
  await page.waitForFunction(() => document.querySelector('.report-footer').textContent.includes('Service'));
  // The print style sheet's view, as the browser would print it.
  await page.emulateMedia({ media: 'print' });
  await expectEnglish(page, 'the print view');
  await page.emulateMedia({ media: null });

  const folder = scratchFolder('cardilo-print-');
  const pdf = join(folder, 'report.pdf');
  writeFileSync(pdf, await page.pdf({ format: 'A4', preferCSSPageSize: true, printBackground: true }));
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, 'report-en.pdf'), readFileSync(pdf));
  assert.match(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }), /^Pages:\s+1$/m);
  const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  expectEnglishText(text, 'the printed report');
  const results = messages('noisy.txt').find((m) => m.what === 'results');
  const versions = await (await fetch(`${service.origin}/api/v1/cardilo/version`)).json();
  for (const piece of [
    'Heart rate variability measurement', 'Pulse:', `PARS index: ${results.pars} ((${LIBRARY[results.pars_text]}))`,
    LIBRARY[results.fs_text].slice(0, 40), 'A lot of noise in the recording', 'Intervals received: 150', 'Accepted: 138 (92.0 %)',
    'Range of heart rate: ELSA-Brasil, women aged 35–74', '52–84', 'Statistics', 'PARS criteria', 'Scores from −2 to +2',
    'Tachogram, ms', 'Poincaré plot, ms', 'Dantas E.M. et al.', `Service ${versions.service_version}`,
  ]) assert.ok(text.includes(piece), `the report says "${piece}"`);
  assert.match(text, /\d{4}-\d{2}-\d{2} \d{2}:\d{2}/, 'date and time, year first');
});
