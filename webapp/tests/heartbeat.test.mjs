// The heart's beat, set by the page frame by frame: the curve the style sheet's animation had.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BEAT_MS, heartScale } from '../src/heartbeat.js';

const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-4, `${what}: ${actual}, not ${expected}`);

test('heart scale: 1 outside the beat, 1.14 at 30 % of it, rising before and falling after', () => {
  for (const [ms, scale] of [[-5, 1], [0, 1], [BEAT_MS * 0.3, 1.14], [BEAT_MS, 1], [BEAT_MS + 40, 1], [NaN, 1]]) {
    near(heartScale(ms), scale, `${ms} ms`);
  }
  const at = (ms) => heartScale(ms);
  for (let ms = 5; ms < BEAT_MS * 0.3; ms += 5) assert.ok(at(ms) > at(ms - 5), `rises at ${ms} ms`);
  for (let ms = BEAT_MS * 0.3 + 5; ms < BEAT_MS; ms += 5) assert.ok(at(ms) < at(ms - 5), `falls at ${ms} ms`);
  // Eased out: by the middle of each part, well over half of its change is done.
  assert.ok(at(BEAT_MS * 0.15) - 1 > 0.6 * 0.14, `halfway up: ${at(BEAT_MS * 0.15)}`);
  assert.ok(1.14 - at(BEAT_MS * 0.65) > 0.6 * 0.14, `halfway down: ${at(BEAT_MS * 0.65)}`);
});
