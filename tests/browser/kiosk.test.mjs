// The page as a kiosk leaves it to the next person: the done screen goes back to the start, a new
// connection counts from zero, and the person is told when the hands have left the electrodes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Service, recording } from './lib/service.mjs';
import { openPage, waitForScreen, screenOf, appState } from './lib/browser.mjs';
import { useBrowser, pageAtInstruction } from './lib/kiosk.mjs';

const holder = useBrowser();

test('"Новый тест" and a quiet done screen both start the kiosk again', { timeout: 90000 }, async (t) => {
  const { page } = await pageAtInstruction(t, holder.browser, 'longest.txt', { width: 1280, height: 800 }, '?return=4');
  await page.mouse.click(640, 760);
  await waitForScreen(page, 'done', 30000);
  assert.equal((await page.textContent('.new-test-button')).trim(), 'Новый тест');

  const reloaded = page.waitForEvent('load');
  await page.click('.new-test-button');
  await reloaded;
  await waitForScreen(page, 'connected');
  assert.equal(await page.$$eval('.results', (e) => e.length), 0, 'no results left on the screen');
  assert.equal((await page.textContent('.count')).trim(), '0');

  // Left alone, the done screen returns after the quiet period; a press starts the period again.
  await page.mouse.click(640, 760);
  await waitForScreen(page, 'done', 30000);
  const doneAt = Date.now();
  let returnedAt = 0;
  page.once('load', () => (returnedAt = Date.now()));
  await page.waitForTimeout(1300);
  await page.mouse.click(300, 300);
  const pressedAt = Date.now();
  // Past the four seconds after the done screen, not yet four after the press.
  await page.waitForTimeout(3500);
  assert.equal(returnedAt, 0, `the press kept the results ${Date.now() - doneAt} ms after the done screen`);
  assert.equal(await screenOf(page), 'done');
  await waitForScreen(page, 'connected', 15000);
  assert.ok(returnedAt - pressedAt >= 3900, `back at the start ${returnedAt - pressedAt} ms after the last press`);
});

test('connecting again after an error counts from zero', { timeout: 90000 }, async (t) => {
  let service = await Service.start({ emulate: recording('normal.txt') });
  const port = service.port;
  t.after(() => service.stop());
  const { page, context } = await openPage(holder.browser, { width: 1280, height: 800 });
  t.after(() => context.close());
  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connected');
  await page.mouse.click(640, 760);
  await waitForScreen(page, 'processing');
  await page.waitForFunction(() => Number(document.querySelector('.count').textContent) >= 3, null, { timeout: 20000 });
  await service.stop();
  await waitForScreen(page, 'connectError');

  service = await Service.start({ emulate: recording('normal.txt'), port });
  await page.click('.connect-button');
  await waitForScreen(page, 'connected');
  assert.deepEqual(await appState(page, '({ count: vm.currentCount, rrStart: vm.rrStart, intervals: vm.intervals.length })'), {
    count: 0,
    rrStart: false,
    intervals: 0,
  });
  assert.equal((await page.textContent('.count')).trim(), '0');
  await page.mouse.click(640, 760);
  await waitForScreen(page, 'done', 30000);
  const messages = readFileSync(recording('normal.txt'), 'utf8').split('\n').filter((l) => l.trim()).map((l) => JSON.parse(l));
  const start = messages.findIndex((m) => m.what === 'info' && m.info === 'start');
  const beats = messages.slice(start).filter((m) => m.what === 'rr').length;
  assert.equal(await appState(page, 'vm.currentCount'), beats, 'the second test counted only its own beats');
});

test('no interval for five seconds: a hint to keep the hands on the electrodes, gone at the next beat', { timeout: 60000 }, async (t) => {
  const { page } = await pageAtInstruction(t, holder.browser, 'hands-off.txt', { width: 1920, height: 1080 });
  // Beats as the page shows them (the heart's class flips at each "rr" message), and the hint's times.
  await page.evaluate(() => {
    window.beats = [];
    window.hint = [];
    new MutationObserver(() => window.beats.push(performance.now())).observe(document.querySelector('.heart'), { attributes: true });
    new MutationObserver(() => window.hint.push([performance.now(), !!document.querySelector('.hands-hint')]))
      .observe(document.querySelector('.chart-card'), { childList: true });
  });
  await page.mouse.click(960, 1040);
  await waitForScreen(page, 'processing');
  const boxes = () => page.$$eval('.status, .chart-card, .pulse', (els) => els.map((e) => JSON.stringify(e.getBoundingClientRect())));
  const before = await boxes();

  await page.waitForSelector('.hands-hint', { timeout: 20000 });
  assert.equal((await page.textContent('.hands-hint')).trim(), 'Держите руки на электродах');
  assert.deepEqual(await boxes(), before, 'nothing else on the screen moves');
  assert.match(await page.textContent('.status-title'), /^Идет тестирование/);
  await page.waitForSelector('.hands-hint', { state: 'detached', timeout: 15000 });
  const { beats, hint } = await page.evaluate(() => ({ beats: window.beats, hint: window.hint }));
  const [shownAt] = hint.find(([, shown]) => shown);
  const [hiddenAt] = hint.find(([at, shown]) => !shown && at > shownAt);
  const lastBefore = Math.max(...beats.filter((b) => b < shownAt));
  const nextBeat = Math.min(...beats.filter((b) => b > shownAt));
  assert.ok(shownAt - lastBefore >= 4900 && shownAt - lastBefore < 7000, `shown ${Math.round(shownAt - lastBefore)} ms after the last beat`);
  assert.ok(hiddenAt - nextBeat < 100 && hiddenAt >= nextBeat - 1, `hidden ${Math.round(hiddenAt - nextBeat)} ms after the next beat`);
});
