// The page with the real measurement library and the simulated acquisition device on a pseudo-terminal:
// the whole road of one measurement, and the screen for a workstation with no device plugged in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Service, portTaken } from './lib/service.mjs';
import { launchBrowser, openPage, waitForScreen, screenshot, startRequests } from './lib/browser.mjs';
import { library, simulatorProgram, startSimulator } from './lib/device.mjs';
import { scratchFolder } from './lib/scratch.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('a measurement with the measurement library and the simulated device', { timeout: 120000 }, async (t) => {
  if (!library || !simulatorProgram) return t.skip('the measurement library or the simulator is not built');
  // The page sends the settings to localhost:8881; only there do they reach the library (150 intervals).
  if (await portTaken(8881)) return t.skip('port 8881 is taken');

  const folder = scratchFolder('cardilo-browser-device-');
  // Six times real time: 150 beats at 75 per minute take about 20 s.
  const simulator = await startSimulator(folder, ['--speed', '6', '--hr', '75', '--hrv', '40', '--seed', '5']);
  t.after(() => simulator.stop());
  const service = await Service.start({
    library,
    port: 8881,
    env: { CARDILO_SERIAL_GLOB: join(folder, 'ttyUSB*') },
  });
  t.after(() => service.stop());
  const { page, context, requests } = await openPage(browser);
  t.after(() => context.close());

  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connected');
  await page.mouse.click(960, 700);
  await waitForScreen(page, 'processing');
  await page.waitForFunction(() => Number(document.querySelector('.count').textContent) >= 20, null, { timeout: 30000 });
  await screenshot(page, 'device-testing-1920x1080');
  await waitForScreen(page, 'done', 90000);
  await screenshot(page, 'device-results-1920x1080');

  assert.equal(startRequests(requests, service.origin).length, 1);
  const counted = Number(await page.textContent('.count'));
  assert.ok(counted > 50 && counted <= 160, `counted ${counted} beat messages for 150 intervals`);
  const pulse = (await page.textContent('.pulse-row dd')).trim();
  const match = pulse.match(/^(\d+) \((\d+\.\d+)\)$/);
  assert.ok(match, `pulse row "${pulse}"`);
  assert.ok(Math.abs(Number(match[1]) - 75) <= 4, `pulse ${match[1]} for a simulated 75 per minute`);
  assert.match((await page.textContent('.pars-row dd')).trim(), /^-?\d+ \(\(.+\)\)$/);
  assert.ok((await page.textContent('.conclusion')).trim().length > 50, 'a conclusion is shown');

  // The page closed its stream, so the service closed the device.
  for (let i = 0; i < 50 && !service.log().includes('device closed'); i++) await page.waitForTimeout(100);
  assert.match(service.log(), /context closed[\s\S]*device closed/);
});

test('no device plugged in: the library finds no port', { timeout: 30000 }, async (t) => {
  if (!library) return t.skip('the measurement library is not built');
  const empty = scratchFolder('cardilo-browser-nodevice-');
  const service = await Service.start({ library, env: { CARDILO_SERIAL_GLOB: join(empty, 'ttyUSB*') } });
  t.after(() => service.stop());
  const { page, context } = await openPage(browser, { width: 1280, height: 800 });
  t.after(() => context.close());

  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connectError');
  assert.equal((await page.textContent('.error-message')).trim(), 'Устройство не обнаружено');
  await screenshot(page, 'device-none-1280x800');
});
