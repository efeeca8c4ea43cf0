// The page's rules without a browser: node --test tests/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyMessage, appendSweep, errorMessageFor, parseMessage, newCount, resultText, hasAnalysis,
  acceptedIntervals, tachogram, histogram, returnAfterMs, DEFAULT_RETURN_MS,
} from '../src/logic.js';

test('error texts: the service\'s error names the fault, anything else gets the general advice', () => {
  const cases = [
    ['{"error":"can\'t open device"}', 'Устройство не обнаружено'],
    ['{"error":"device already open"}', 'Устройство уже используется'],
    ['{"error":"unknown error"}', 'Проверьте подключен ли прибор'],
    [undefined, 'Проверьте подключен ли прибор'], // a broken connection carries no data
    ['not json', 'Проверьте подключен ли прибор'],
    ['null', 'Проверьте подключен ли прибор'],
    ['{"error":7}', 'Проверьте подключен ли прибор'],
  ];
  for (const [data, text] of cases) assert.equal(errorMessageFor(data), text, String(data));
});

test('messages: unreadable or non-object data is dropped before it is applied', () => {
  for (const data of ['{"what":', 'null', '5', '"rr"', '']) assert.equal(parseMessage(data), undefined, data);
  assert.deepEqual(parseMessage('{"what":"idle"}'), { what: 'idle' });
});

test('counting: beats count one per message only after the start notice, with their intervals', () => {
  const count = newCount();
  const kinds = [
    { what: 'rr', rr: [800, 810] }, // before the notice: not counted
    { what: 'start' },
    { what: 'info', info: 'ready' },
    { what: 'info', info: 'start' },
    { what: 'rr', rr: [790, 805] },
    { what: 'rr', rr: [820] },
    { what: 'ecg', ecg: [1, 2] },
    { what: 'ecg', ecg: 'x' },
    { what: 'other' },
    { what: 'results', pulse: 75 },
  ].map((m) => applyMessage(count, m).kind);
  assert.deepEqual(kinds, ['beat', 'started', 'info', 'info', 'beat', 'beat', 'ecg', 'ignored', 'ignored', 'results']);
  assert.deepEqual(count, { rrStart: true, currentCount: 2, intervals: [790, 805, 820] });
  // A new connection begins counting again.
  assert.deepEqual(newCount(), { rrStart: false, currentCount: 0, intervals: [] });
});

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

test('result texts flow: each line mark reads as one space, absent members show nothing', () => {
  assert.equal(resultText('Нормокардия при среднем^nуровне. Состояние^n нормы'), 'Нормокардия при среднем уровне. Состояние нормы');
  assert.equal(resultText(75), '75');
  assert.equal(resultText(0), '0');
  assert.equal(resultText(undefined), '');
  assert.equal(resultText(null), '');
  assert.ok(hasAnalysis({ what: 'results', pulse: 75 }));
  assert.ok(!hasAnalysis({ what: 'results', info: 'Количество RR-интервалов слишком мало для обработки...' }));
  assert.ok(!hasAnalysis(null));
});

test('rhythm data: the analysis\' artefact rule, 50 ms bins from 350 with 1350 in the last, lowest mode of equals', () => {
  assert.deepEqual(acceptedIntervals([1000, 200, 2000, 900, 950]), [900, 950]);
  assert.deepEqual(acceptedIntervals([200, 1000, 1000, 990]), [1000, 990]);
  assert.deepEqual(acceptedIntervals([800, 820, 1400]), [800]);
  assert.deepEqual(tachogram([800, 820, 790]), [[1, 2, 3], [800, 820, 790]]);

  const h = histogram([350, 399, 400, 1350, 1300, 1349.9, 800, 820]);
  assert.equal(h.starts.length, 20);
  assert.deepEqual([h.starts[0], h.starts[19]], [350, 1300]);
  assert.deepEqual(h.counts.filter((c) => c > 0).length, 4);
  assert.deepEqual([h.counts[0], h.counts[1], h.counts[9], h.counts[19]], [2, 1, 2, 3]);
  assert.equal(h.mode, 19);
  assert.equal(histogram([800, 810, 400, 420]).mode, 1); // two bins of two: the lower wins
  assert.equal(histogram([]).mode, -1);
});

test('the done screen\'s quiet period: seconds from the "return" parameter, else two minutes', () => {
  const cases = [
    ['', DEFAULT_RETURN_MS],
    ['?return=60', 60000],
    ['?x=1&return=2.5', 2500],
    ['?return=0', DEFAULT_RETURN_MS],
    ['?return=-5', DEFAULT_RETURN_MS],
    ['?return=abc', DEFAULT_RETURN_MS],
    ['?return=', DEFAULT_RETURN_MS],
  ];
  for (const [search, ms] of cases) assert.equal(returnAfterMs(search), ms, search);
});
