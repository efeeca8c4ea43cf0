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
    const trace = document.querySelector('.chart')?.__vue__;
    if (!trace) return null;
    const [xs, ys] = trace.ecgData;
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

  assert.equal(await page.$$eval('.chart .u-legend', (e) => e.length), 0);
  assert.deepEqual(await page.$$eval('.chart *', (els) => els.map((e) => e.tagName)), ['CANVAS']);
  const box = await page.$eval('.chart canvas', (c) => ({ w: c.clientWidth, h: c.clientHeight, cw: c.width, ch: c.height }));
  assert.deepEqual(box, { w: 1100, h: 400, cw: 1100, ch: 400 });

  // The trace is drawn in its colour: the line's core pixels carry it exactly.
  const traced = await page.$eval('.chart canvas', (canvas) => {
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let exact = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] === 0x11 && data[i + 1] === 0xce && data[i + 2] === 0xc3) exact++;
    return exact;
  });
  assert.ok(traced > 200, `${traced} pixels in the trace colour`);
});

// At 1280 x 800 the trace is shown at 80 %, and its canvas holds just the pixels shown (880 x 320),
// its line 1.6 pixels wide: the same picture, not drawn larger and scaled down in every frame.
for (const [width, height, canvasSize] of [[1920, 1080, [1100, 400]], [1280, 800, [880, 320]]]) test(`at ${width} x ${height}, the trace drawn a few blocks at a time equals one stroke of the whole trace`, { timeout: 30000 }, async (t) => {
  const service = await Service.start({ emulate: recording('normal.txt') });
  t.after(() => service.stop());
  const { page, context } = await openPage(browser, { width, height });
  t.after(() => context.close());
  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connected');
  assert.deepEqual(await page.$eval('.chart canvas', (c) => [c.width, c.height]), canvasSize);

  // At several moments of the sweeps, the canvas against the points drawn so far stroked at once on a
  // fresh canvas: x 0..1600 over the width, y -1000..1000 from the bottom up, whole pixels, 2 pixels
  // of the trace's 1100 wide, round joins. In one task, so that no frame draws in between, and only
  // while no block waits for its frame (then the canvas shows every point the trace holds).
  const compare = () => page.$eval('.chart', (el) => {
    const trace = el.__vue__;
    if (trace.frame) return null;
    const canvas = el.querySelector('canvas');
    const [xs, ys] = trace.ecgData;
    const n = xs.length;
    const reference = document.createElement('canvas');
    reference.width = canvas.width;
    reference.height = canvas.height;
    const ctx = reference.getContext('2d');
    ctx.beginPath();
    for (let i = 0; i < n; i++) {
      const x = Math.round(canvas.width * (xs[i] / 1600));
      const y = Math.round(canvas.height * (1 - (ys[i] + 1000) / 2000));
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.strokeStyle = '#11CEC3';
    ctx.lineWidth = (2 * canvas.width) / 1100;
    ctx.lineJoin = 'round';
    ctx.lineCap = 'butt';
    ctx.stroke();
    const want = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // Colours as they are blended (times their cover): the colour of an almost transparent pixel
    // means little. Edge pixels may differ by some levels of cover, as the stroke is cut into other
    // pieces (measured at both sizes: at most 31 of 255); a line stroked twice differs by more in
    // hundreds of pixels, and a joint left out by up to 255 in a few pixels at most moments.
    let differing = 0;
    let largest = 0;
    for (let i = 0; i < got.length; i += 4) {
      const blended = (d, c) => (c === 3 ? d[i + 3] : (d[i + c] * d[i + 3]) / 255);
      const delta = Math.max(...[0, 1, 2, 3].map((c) => Math.abs(blended(got, c) - blended(want, c))));
      if (delta > 40) differing++;
      largest = Math.max(largest, delta);
    }
    return { points: n, differing, largest };
  });
  const seen = [];
  while (seen.length < 6) {
    const compared = await compare();
    if (!compared) continue;
    const { points, differing, largest } = compared;
    seen.push(points);
    assert.equal(differing, 0, `${differing} pixels differ from one stroke of ${points} points (largest difference ${largest})`);
    await page.waitForTimeout(700);
  }
  assert.ok(seen.some((n) => n > 300), `the trace grew over several frames: ${seen}`);
});
