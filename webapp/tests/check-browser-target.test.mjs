// The web build check's bundle reader: what it lets through and what it stops.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkSource } from '../tools/check-browser-target.mjs';

test('syntax past ES2020 and built-ins newer than the oldest browsers are found; plain code passes', () => {
  assert.deepEqual(checkSource('const a = b?.c ?? 1; x.timeout = 5; Promise.any([]); o.structuredClone;', 'ok.js'), []);
  assert.match(checkSource('a ||= 1;', 'f.js')[0], /^f\.js: syntax newer than ES2020/);
  assert.deepEqual(checkSource('list.at(-1).x;\nAbortSignal.timeout(5);\nstructuredClone(v);', 'f.js'), [
    'f.js:1:0: list.at needs Chrome 92',
    'f.js:2:0: AbortSignal.timeout needs Chrome 103',
    'f.js:3:0: structuredClone needs Chrome 98',
  ]);
});
