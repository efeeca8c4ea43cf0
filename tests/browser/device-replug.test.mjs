// The device unplugged under the page during a test and a device plugged in again: the page shows the
// error, tries again by itself and is ready for the next person, who measures from zero.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Service, cardiloBinary, portTaken } from './lib/service.mjs';
import { launchBrowser, openPage, waitForScreen, screenOf, screenshot, startRequests, appState } from './lib/browser.mjs';
import { library, simulatorProgram, startSimulator } from './lib/device.mjs';
import { scratchFolder } from './lib/scratch.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The service ends a stream whose device went silent with an error event (its watchdog logs this
// line); a service without it leaves the stream open and silent, and the page cannot see the loss.
const serviceNoticesLoss = (() => {
  try {
    return readFileSync(cardiloBinary()).includes('no data from the library');
  } catch {
    return false;
  }
})();

test('the device unplugged during the test and plugged in again: error, recovery by itself, a whole measurement', {
  timeout: 115000,
  todo: serviceNoticesLoss ? false : 'runs once the service ends the stream of a lost device',
}, async (t) => {
  if (!library || !simulatorProgram) return t.skip('the measurement library or the simulator is not built');
  if (await portTaken(8881)) return t.skip('port 8881 is taken');

  const folder = scratchFolder('cardilo-browser-replug-');
  const args = ['--speed', '6', '--hr', '75', '--hrv', '40', '--seed', '9'];
  let simulator = await startSimulator(folder, [...args, '--unplug-after', '12']);
  t.after(() => simulator.stop());
  const service = await Service.start({ library, port: 8881, env: { CARDILO_SERIAL_GLOB: join(folder, 'ttyUSB*') } });
  t.after(() => service.stop());
  const { page, context, requests } = await openPage(browser, { width: 1280, height: 800 });
  t.after(() => context.close());

  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connected');
  await page.mouse.click(640, 600);
  await waitForScreen(page, 'processing');
  await page.waitForFunction(() => Number(document.querySelector('.count').textContent) >= 3, null, { timeout: 20000 });

  // The cable is pulled: within 10 s the page shows the error, whatever tells it (an error event or
  // the stream ending).
  await simulator.exited;
  const unpluggedAt = Date.now();
  await waitForScreen(page, 'connectError', 10000);
  assert.ok(Date.now() - unpluggedAt <= 10000);
  await screenshot(page, 'device-lost-1280x800');
  await page.waitForTimeout(6000);
  assert.equal(await screenOf(page), 'connectError', 'no device: the retries keep the error screen');
  assert.equal(await page.$$eval('.results', (e) => e.length), 0, 'a test cut short shows no results');

  // Plugged in again: the kiosk is ready within 10 s, nobody touching it.
  simulator = await startSimulator(folder, args);
  const pluggedAt = Date.now();
  await waitForScreen(page, 'connected', 12000);
  assert.ok(Date.now() - pluggedAt <= 10000, `ready ${Date.now() - pluggedAt} ms after the re-plug`);
  assert.equal(await appState(page, 'vm.currentCount'), 0, 'the next person starts from zero');

  await page.mouse.click(640, 600);
  await waitForScreen(page, 'processing');
  await waitForScreen(page, 'done', 90000);
  assert.match((await page.textContent('.pulse-row dd')).trim(), /^\d+ \(\d+\.\d+\)$/);
  assert.equal(startRequests(requests, service.origin).length, 2);
});
