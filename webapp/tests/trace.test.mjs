// The live trace's sweep, its geometry and the band a frame draws again (the pixels themselves are
// compared with one stroke of the whole trace in the browser tests).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TRACE, appendSweep, bandToDraw } from '../src/trace.js';

const W = 1100;
const H = 400;
const LINE = 2;
const xsUpTo = (n) => Array.from({ length: n }, (_, i) => i + 1);

test('sweep: blocks go on from the last sample, and one that would pass the edge starts again at 1', () => {
  const trace = [[], []];
  appendSweep(trace, Array(1000).fill(5));
  assert.deepEqual([trace[0][0], trace[0].at(-1), trace[0].length], [1, 1000, 1000]);
  appendSweep(trace, Array(600).fill(6)); // ends exactly at 1600: still fits
  assert.equal(trace[0].at(-1), 1600);
  appendSweep(trace, [7]);
  assert.deepEqual(trace, [[1], [7]]);
  const two = appendSweep(appendSweep([[], []], Array(1000).fill(1)), Array(1000).fill(2));
  assert.deepEqual([two[0].length, two[0].at(-1), two[1][0]], [1000, 1000, 2]);
});

test('trace geometry: samples 0..1600 across the width, -1000 at the bottom and 1000 at the top', () => {
  const cases = [[0, 0], [1600, W], [800, 550], [1, 1], [3, 2], [1599, 1099]];
  for (const [x, px] of cases) assert.equal(TRACE.pixelX(x, W), px, `x ${x}`);
  for (const [y, py] of [[-1000, H], [1000, 0], [0, 200], [-1, 200], [4.99, 199], [2500, -300]]) {
    assert.equal(TRACE.pixelY(y, H), py, `y ${y}`);
  }
});

test('band: nothing new draws nothing; the first frame starts at the first point', () => {
  assert.equal(bandToDraw([], 0, W, H, LINE), null);
  assert.equal(bandToDraw(xsUpTo(40), 40, W, H, LINE), null);
  assert.deepEqual(bandToDraw(xsUpTo(40), 0, W, H, LINE), { left: 0, right: TRACE.pixelX(40, W) + 3, top: 0, bottom: H, from: 0 });
});

test('band: reaches left of the last drawn point, and its stroke starts clear of the band', () => {
  // Drawn so far, then new points; also at the right edge, where the band stops at the canvas.
  for (const [drawn, count] of [[40, 50], [200, 201], [1000, 1600], [1590, 1600], [2, 3]]) {
    const xs = xsUpTo(count);
    const { left, right, from } = bandToDraw(xs, drawn, W, H, LINE);
    const lastDrawn = TRACE.pixelX(xs[drawn - 1], W);
    assert.ok(left <= lastDrawn - LINE - 1 || left === 0, `${drawn}: the joint at the last drawn point lies in the band`);
    assert.ok(right >= Math.min(W, TRACE.pixelX(xs[count - 1], W) + LINE), `${drawn}: the newest point's end lies in the band`);
    assert.ok(right <= W && left >= 0);
    assert.ok(from === 0 || TRACE.pixelX(xs[from], W) <= left - LINE - 1, `${drawn}: the stroke starts clear of the band`);
    assert.ok(from < drawn, `${drawn}: the stroke starts at a drawn point`);
  }
  // One block of the stream (about ten samples) touches a few percent of the width.
  const { left, right } = bandToDraw(xsUpTo(1010), 1000, W, H, LINE);
  assert.ok(right - left <= 0.02 * W, `band ${left}..${right}`);
});

test('band: given the values, it spans the rows of its stroke and a margin, within the canvas', () => {
  const xs = xsUpTo(60);
  const flat = Array(60).fill(0); // row 200
  const cases = [
    // [values, drawn, top, bottom]
    [flat, 50, 197, 203],
    [flat.map((v, i) => (i === 55 ? 500 : v)), 50, 97, 203], // a peak among the new points
    [flat.map((v, i) => (i === 48 ? -500 : v)), 50, 197, 303], // a drawn point the stroke goes over again
    [flat.map((v, i) => (i === 10 ? 900 : v)), 50, 197, 203], // left of the stroke: not its rows
    [flat.map((v, i) => (i >= 45 ? null : v)), 50, 197, 203], // missing values have no row
    [Array(60).fill(null), 50, 0, H],
    [flat.map((v, i) => (i === 58 ? 2500 : i === 59 ? -2500 : v)), 50, 0, H], // off the canvas
  ];
  for (const [ys, drawn, top, bottom] of cases) {
    const band = bandToDraw(xs, drawn, W, H, LINE, ys);
    assert.deepEqual([band.top, band.bottom], [top, bottom], JSON.stringify(ys.slice(40)));
    assert.deepEqual(bandToDraw(xs, drawn, W, H, LINE), { ...band, top: 0, bottom: H }, 'the columns do not depend on the values');
  }
});
