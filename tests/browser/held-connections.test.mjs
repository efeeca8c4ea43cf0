// Another program on the kiosk holds 1100 connections to the service that never finish a request,
// more than the service's limit of 1000 connections. The page still loads, connects its stream and
// completes a measurement with the measurement library and the simulated device; the held
// connections end at the header's time limit (10 s).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Service } from './lib/service.mjs';
import { launchBrowser, openPage, waitForScreen, startRequests } from './lib/browser.mjs';
import { library, simulatorProgram, startSimulator } from './lib/device.mjs';
import { holdConnections } from './lib/connection-holder.mjs';
import { scratchFolder } from './lib/scratch.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('a measurement while another program holds 1100 unfinished connections', { timeout: 150000 }, async (t) => {
  if (!library || !simulatorProgram) return t.skip('the measurement library or the simulator is not built');
  const folder = scratchFolder('cardilo-browser-held-');
  // Six times real time: 100 beats at 75 per minute take about 15 s.
  const simulator = await startSimulator(folder, ['--speed', '6', '--hr', '75', '--hrv', '40', '--seed', '5']);
  t.after(() => simulator.stop());
  const service = await Service.start({
    library,
    // A list of origins, as on a workstation whose browser also visits other sites: the service's
    // own page works all the same.
    env: { CARDILO_SERIAL_GLOB: join(folder, 'ttyUSB*'), CARDILO_ALLOWED_ORIGINS: 'https://portal.example' },
  });
  t.after(() => service.stop());
  // The page sends its settings to localhost:8881, which is not this service: they come from here.
  const mode = await fetch(`${service.origin}/api/v1/cardilo/mode`, { method: 'POST', body: '{"mode":1,"count":100,"duration":60}' });
  assert.equal(mode.status, 204);

  const heldAt = Date.now();
  const held = await holdConnections(service.port, 1100);
  t.after(() => held.stop());
  assert.equal(held.connected, 1100);
  const askedAt = Date.now();
  const status = await fetch(`${service.origin}/api/v1/cardilo/status`);
  assert.equal(status.status, 200);
  assert.ok(Date.now() - askedAt < 1000, `answered after ${Date.now() - askedAt} ms with 1100 connections held`);

  const { page, context, requests } = await openPage(browser);
  t.after(() => context.close());
  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connected');

  // A second crowd while the stream is open: the room comes from the waiting connections, never
  // from the stream.
  const moreAt = Date.now();
  const more = await holdConnections(service.port, 1100);
  t.after(() => more.stop());
  await page.mouse.click(960, 700);
  await waitForScreen(page, 'processing');
  await waitForScreen(page, 'done', 90000);
  assert.equal(startRequests(requests, service.origin).length, 1);
  assert.match((await page.textContent('.pulse-row dd')).trim(), /^\d+ \(\d+\.\d+\)$/);

  // No held connection outlives 35 s (the header's limit is 10 s).
  await held.until((open) => open === 0, 35000 - (Date.now() - heldAt));
  await more.until((open) => open === 0, 35000 - (Date.now() - moreAt));

  const health = await (await fetch(`${service.origin}/api/v1/cardilo/health`)).json();
  assert.ok(health.connections_evicted >= 200, `${health.connections_evicted} connections evicted`);
  assert.ok(health.connections_open < 20, `${health.connections_open} connections open`);
  const limitLines = service.log().match(/http: \d+ connections open, the limit: closing the one that has waited longest for a request/g);
  assert.equal(limitLines?.length, 1, 'one log line a minute at the limit');
});
