// The style sheet's timing functions and the test screen's dots, which the page sets frame by frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cubicBezier, ease, easeOut } from '../src/easing.js';
import { DOTS_CYCLE_MS, dotOpacity } from '../src/dots.js';

const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-4, `${what}: ${actual}, not ${expected}`);

test('cubic Bézier timing: the ends, and points worked out from the curve\'s parameter', () => {
  // At parameter t a curve with control points (x1, y1), (x2, y2) is at
  // x = 3x1(1-t)²t + 3x2(1-t)t² + t³, and likewise for y.
  const point = (a, b, t) => 3 * a * (1 - t) ** 2 * t + 3 * b * (1 - t) * t * t + t ** 3;
  for (const [name, fn, [x1, y1, x2, y2]] of [['ease', ease, [0.25, 0.1, 0.25, 1]], ['ease-out', easeOut, [0, 0, 0.58, 1]]]) {
    near(fn(0), 0, `${name} at 0`);
    near(fn(1), 1, `${name} at 1`);
    for (const t of [0.2, 0.5, 0.8]) near(fn(point(x1, x2, t)), point(y1, y2, t), `${name}, t ${t}`);
  }
  near(cubicBezier(0, 0, 1, 1)(0.3), 0.3, 'linear');
});

test('dots: hidden before their start, in at 40 % of the cycle, out by 80 %, and again each cycle', () => {
  const at = (fraction, delay = 0) => dotOpacity(delay + fraction * DOTS_CYCLE_MS, delay);
  for (const [elapsed, delay, opacity] of [[-1, 0, 0], [0, 0, 0], [100, 200, 0], [NaN, 0, 0]]) {
    near(dotOpacity(elapsed, delay), opacity, `${elapsed} ms, ${delay} ms late`);
  }
  for (const delay of [0, 400]) {
    near(at(0.4, delay), 1, `peak, ${delay} ms late`);
    near(at(0.8, delay), 0, `out, ${delay} ms late`);
    near(at(0.9, delay), 0, `resting, ${delay} ms late`);
    near(at(0.2, delay), ease(0.5), `fading in, ${delay} ms late`);
    near(at(0.6, delay), 1 - ease(0.5), `fading out, ${delay} ms late`);
    near(at(3.2, delay), at(0.2, delay), `a later cycle, ${delay} ms late`);
  }
});
