// Shared by the kiosk tests: a browser per test file, the layout check with the status card, and a
// page taken to its instruction screen.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Service, recording } from './service.mjs';
import { launchBrowser, openPage, waitForScreen, layoutFaults, statusOffCentre } from './browser.mjs';

export const SIZES = [
  { width: 1920, height: 1080 },
  { width: 1280, height: 800 },
];
export const sizeName = ({ width, height }) => `${width}x${height}`;

// One browser for the tests of the file that calls this.
export function useBrowser() {
  const holder = {};
  before(async () => {
    holder.browser = await launchBrowser();
  });
  after(async () => {
    await holder.browser?.close();
  });
  return holder;
}

export async function expectFits(page, what) {
  assert.deepEqual(await layoutFaults(page), [], what);
  assert.ok(Math.abs(await statusOffCentre(page)) <= 1, `${what}: the status card is centred`);
}

// Opens the page of a service playing `file`, and takes it to the instruction screen.
export async function pageAtInstruction(t, browser, file, size, query = '') {
  const service = await Service.start({ emulate: recording(file) });
  t.after(() => service.stop());
  const opened = await openPage(browser, size);
  t.after(() => opened.context.close());
  await opened.page.goto(`${service.origin}/${query}`);
  await waitForScreen(opened.page, 'connected');
  return { service, ...opened };
}
