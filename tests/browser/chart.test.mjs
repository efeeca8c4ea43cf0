// The live ECG trace: fixed geometry and scales, the trace colour, and the sweep that starts again at
// the left when the next block would not fit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Service, recording } from './lib/service.mjs';
import { launchBrowser, openPage, waitForScreen, appState } from './lib/browser.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Waits until the trace holds `length` points and returns its x and y values at that moment.
async function traceWhen(page, length) {
  const handle = await page.waitForFunction((n) => {
    const root = document.querySelector('[data-screen]')?.__vue__;
    if (!root) return null;
    const vm = root.$options.name === 'App' ? root : root.$children[0];
    const [xs, ys] = vm.ecgData;
    return xs.length === n ? { xs: [...xs], ys: [...ys] } : null;
  }, length);
  return handle.jsonValue();
}

const range = (n) => Array.from({ length: n }, (_, i) => i + 1);
const blockValues = (k, n) => Array.from({ length: n }, (_, i) => k * 100 + (i % 7));

test('blocks sweep from the left and the trace restarts when a block would pass 1600', { timeout: 30000 }, async (t) => {
  // Blocks of 500, 500, 500 and 200 values: the fourth would end at 1700, so it starts a new sweep.
  const service = await Service.start({ emulate: recording('sweep.txt') });
  t.after(() => service.stop());
  const { page, context } = await openPage(browser);
  t.after(() => context.close());
  await page.goto(`${service.origin}/`, { waitUntil: 'commit' });

  const first = await traceWhen(page, 500);
  assert.deepEqual(first, { xs: range(500), ys: blockValues(1, 500) });
  const three = await traceWhen(page, 1500);
  assert.deepEqual(three.xs, range(1500));
  assert.deepEqual(three.ys.slice(1000), blockValues(3, 500));
  const restarted = await traceWhen(page, 200);
  assert.deepEqual(restarted, { xs: range(200), ys: blockValues(4, 200) });
});

test('the chart: 1100 x 400, no legend, axes or grid, fixed scales, one #11CEC3 line', { timeout: 30000 }, async (t) => {
  const service = await Service.start({ emulate: recording('normal.txt') });
  t.after(() => service.stop());
  const { page, context } = await openPage(browser);
  t.after(() => context.close());
  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connected');

  const chart = await appState(
    page,
    `({ width: vm.chart.width, height: vm.chart.height,
        x: [vm.chart.scales.x.min, vm.chart.scales.x.max], y: [vm.chart.scales.y.min, vm.chart.scales.y.max],
        series: vm.chart.series.length, axes: vm.chart.axes.map((a) => a.show) })`,
  );
  assert.deepEqual(chart, { width: 1100, height: 400, x: [0, 1600], y: [-1000, 1000], series: 2, axes: [false, false] });
  assert.equal(await page.$$eval('.chart .u-legend', (e) => e.length), 0);
  const box = await page.$eval('.chart canvas', (c) => ({ w: c.clientWidth, h: c.clientHeight }));
  assert.deepEqual(box, { w: 1100, h: 400 });

  // The trace is drawn in its colour: the line's core pixels carry it exactly.
  const traced = await page.$eval('.chart canvas', (canvas) => {
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let exact = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] === 0x11 && data[i + 1] === 0xce && data[i + 2] === 0xc3) exact++;
    return exact;
  });
  assert.ok(traced > 200, `${traced} pixels in the trace colour`);
});
