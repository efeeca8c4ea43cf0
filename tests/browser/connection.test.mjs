// Connecting and its failures: a device that never delivers, a device held by another page, the
// service going away (and connecting again), and the library refusing to open the device.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Service, recording } from './lib/service.mjs';
import { launchBrowser, openPage, waitForScreen, screenOf, screenshot, startRequests, appState } from './lib/browser.mjs';
import { scratchFolder } from './lib/scratch.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function errorScreen(page) {
  return {
    title: (await page.textContent('.status-title')).trim(),
    message: (await page.textContent('.error-message')).trim(),
    button: (await page.textContent('.connect-button')).trim(),
    waiting: (await page.textContent('.waiting')).trim(),
  };
}

const errorWith = (message) => ({
  title: 'Произошла ошибка подключения',
  message,
  button: 'Подключиться',
  waiting: 'Ожидание данных',
});

test('a device that delivers nothing keeps the page connecting, and presses start nothing', { timeout: 30000 }, async (t) => {
  const service = await Service.start({ emulate: recording('silent.txt') });
  t.after(() => service.stop());
  const { page, context, requests } = await openPage(browser);
  t.after(() => context.close());

  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connecting');
  assert.match(await page.textContent('.status-title'), /^Подключение/);
  assert.equal((await page.textContent('.status-sub')).trim(), 'Пожалуйста, подождите');
  assert.equal((await page.textContent('.waiting')).trim(), 'Ожидание данных');
  assert.equal((await page.textContent('.heading')).trim(), 'Измерение вариабельности сердечного ритма');
  await page.waitForFunction(() => getComputedStyle(document.querySelector('.chart-card')).opacity === '0');
  await screenshot(page, 'connecting-1920x1080');
  await page.mouse.click(960, 600);
  await page.waitForTimeout(2500);
  assert.equal(await screenOf(page), 'connecting');
  assert.equal(startRequests(requests, service.origin).length, 0);
  // The settings are sent right away, without waiting for the stream.
  assert.equal(requests.filter((r) => r.url === 'http://localhost:8881/api/v1/cardilo/mode').length, 1);
});

test('a device already in use by another page', { timeout: 30000 }, async (t) => {
  const service = await Service.start({ emulate: recording('normal.txt') });
  t.after(() => service.stop());
  // Another client holds the stream (and so the device) while the page connects.
  const holder = new AbortController();
  const held = await fetch(`${service.origin}/api/v1/cardilo`, { signal: holder.signal });
  const reader = held.body.getReader();
  await reader.read();
  t.after(() => holder.abort());

  const { page, context } = await openPage(browser, { width: 1280, height: 800 });
  t.after(() => context.close());
  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connectError');
  assert.deepEqual(await errorScreen(page), errorWith('Устройство уже используется'));
  // The error screen stays: the one-second settling after the open does not move it on.
  await page.waitForTimeout(1500);
  assert.equal(await screenOf(page), 'connectError');
  await screenshot(page, 'error-device-busy-1280x800');
});

test('the service going away, then connecting again with the button', { timeout: 45000 }, async (t) => {
  let service = await Service.start({ emulate: recording('normal.txt') });
  const port = service.port;
  t.after(() => service.stop());
  const { page, context, requests } = await openPage(browser);
  t.after(() => context.close());

  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connected');
  await service.stop();
  await waitForScreen(page, 'connectError');
  assert.deepEqual(await errorScreen(page), errorWith('Проверьте подключен ли прибор'));
  await screenshot(page, 'error-connection-1920x1080');

  service = await Service.start({ emulate: recording('normal.txt'), port });
  await page.click('.connect-button');
  await waitForScreen(page, 'connecting');
  await waitForScreen(page, 'connected');
  assert.equal(startRequests(requests, service.origin).length, 0, 'pressing the connect button started nothing');
  assert.equal(requests.filter((r) => r.url.endsWith('/api/v1/cardilo/mode')).length, 2, 'settings sent on each connect');

  await page.mouse.click(960, 700);
  await waitForScreen(page, 'processing');
  await page.waitForTimeout(300);
  assert.equal(startRequests(requests, service.origin).length, 1);
});

test('the stream dropping during the test: the error screen, retries every 5 s, back at the instruction by itself', { timeout: 60000 }, async (t) => {
  let service = await Service.start({ emulate: recording('normal.txt') });
  const port = service.port;
  t.after(() => service.stop());
  const { page, context, requests } = await openPage(browser);
  t.after(() => context.close());
  const streamOpens = () => requests.filter((r) => r.method === 'GET' && r.url === `${service.origin}/api/v1/cardilo`).length;

  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connected');
  await page.mouse.click(960, 700);
  await waitForScreen(page, 'processing');
  await page.waitForFunction(() => Number(document.querySelector('.count').textContent) >= 3, null, { timeout: 20000 });
  await service.stop();
  await waitForScreen(page, 'connectError', 5000);
  const errorAt = Date.now();
  assert.deepEqual(await errorScreen(page), errorWith('Проверьте подключен ли прибор'));

  // While the service is away the page keeps trying, and the error screen stays.
  const opensAtError = streamOpens();
  const seen = new Set();
  while (Date.now() - errorAt < 11500) {
    seen.add(await screenOf(page));
    await page.waitForTimeout(250);
  }
  assert.deepEqual([...seen], ['connectError']);
  assert.equal(streamOpens() - opensAtError, 2, 'a retry every 5 s');

  service = await Service.start({ emulate: recording('normal.txt'), port });
  const backAt = Date.now();
  await waitForScreen(page, 'connected', 10000);
  assert.ok(Date.now() - backAt < 7000, `back at the instruction ${Date.now() - backAt} ms after the service`);
  // Nothing of the cut-short test is left, and nothing was started.
  assert.deepEqual(await appState(page, '({ count: vm.currentCount, intervals: vm.intervals.length, result: vm.result })'), {
    count: 0,
    intervals: 0,
    result: null,
  });
  assert.equal(startRequests(requests, service.origin).length, 1, 'only the first test was started');
});

// Device mode: a library whose open answers with a chosen result code.
function buildFakeLibrary() {
  const dir = scratchFolder('cardilo-fake-library-');
  const output = join(dir, 'libcardilo.so');
  const source = fileURLToPath(new URL('./fake-library/fake_library.c', import.meta.url));
  execFileSync('cc', ['-shared', '-fPIC', '-O1', '-o', output, source]);
  return output;
}

test('the library cannot open the device', { timeout: 60000 }, async (t) => {
  let library;
  try {
    library = buildFakeLibrary();
  } catch (e) {
    t.skip(`no C compiler for the test library: ${e.message}`);
    return;
  }
  const cases = [
    { code: 2, message: 'Устройство не обнаружено', shot: 'error-no-device-1920x1080' }, // "can't open device"
    { code: 1, message: 'Проверьте подключен ли прибор' }, // "device driver not available"
    { code: 7, message: 'Проверьте подключен ли прибор' }, // "unknown error"
  ];
  for (const { code, message, shot } of cases) {
    await t.test(`open result ${code}`, async (tt) => {
      const service = await Service.start({ library, env: { FAKE_CARDILO_OPEN_RESULT: String(code) } });
      tt.after(() => service.stop());
      const { page, context } = await openPage(browser);
      tt.after(() => context.close());
      await page.goto(`${service.origin}/`);
      await waitForScreen(page, 'connectError');
      assert.deepEqual(await errorScreen(page), errorWith(message));
      if (shot) await screenshot(page, shot);
    });
  }
});
