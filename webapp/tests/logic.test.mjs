// The page's rules without a browser: node --test tests/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyMessage, appendSweep, errorMessageFor, parseMessage, newCount, resultText, hasAnalysis,
  acceptedIntervals, tachogram, histogram, returnAfterMs, DEFAULT_RETURN_MS, resultNotice, formatValue,
  rangeMark, formatDateTime, staffMode, intervalsText, intervalsCsv, poincarePairs,
} from '../src/logic.js';
import { GROUPS, detailValue, rangeText } from '../src/norms.js';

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

test('counting: beats count one per message only after the start notice, with their intervals and times', () => {
  const count = newCount();
  const kinds = [
    { what: 'rr', rr: [800, 810], rt: [900, 1710] }, // before the notice: not counted
    { what: 'ecg', ecgpos: 1000, ecg: [0] }, // before the notice: not its position
    { what: 'start' },
    { what: 'info', info: 'ready' },
    { what: 'info', info: 'start' },
    { what: 'ecg', ecgpos: 2041.67, ecg: [1, 2] }, // the batch the notice opened
    { what: 'rr', rr: [790, 805], rt: [2500, 3305] },
    { what: 'ecg', ecgpos: 2083.33, ecg: [3] },
    { what: 'rr', rr: [820] }, // no times: the interval still counts
    { what: 'ecg', ecg: 'x' },
    { what: 'other' },
    { what: 'results', pulse: 75 },
    { what: 'details', received: 3 },
  ].map((m) => applyMessage(count, m).kind);
  assert.deepEqual(kinds, ['beat', 'ecg', 'started', 'info', 'info', 'ecg', 'beat', 'ecg', 'beat', 'ignored', 'ignored', 'results', 'details']);
  assert.deepEqual(count, {
    rrStart: true, currentCount: 2, intervals: [790, 805, 820], beatTimes: [2500, 3305, null], startPos: 2041.67,
  });
  // A new connection begins counting again.
  assert.deepEqual(newCount(), { rrStart: false, currentCount: 0, intervals: [], beatTimes: [], startPos: null });
});

test('the R-R series for staff: one interval per line, and CSV with beat times since the start notice', () => {
  assert.equal(intervalsText([812, 790]), '812\n790\n');
  assert.equal(intervalsText([]), '');
  assert.equal(
    intervalsCsv([812, 790, 805], [2500, 3290.5, null], 2041.67),
    'beat,time_ms,rr_ms\n1,458.33,812\n2,1248.83,790\n3,,805\n',
  );
  assert.equal(intervalsCsv([812], [2500], null), 'beat,time_ms,rr_ms\n1,,812\n'); // start position unknown
  assert.ok(staffMode('?staff=1'));
  for (const search of ['', '?staff=0', '?staff=yes', '?staffx=1']) assert.ok(!staffMode(search), search);
});

test('details figures: decimals with a comma, a dash for no value, marks outside the range', () => {
  const cases = [
    [812.5, 0, '813'], [41.27, 1, '41,3'], [1.041, 2, '1,04'], [-1, 0, '−1'], [-0.001, 1, '0,0'],
    [null, 1, '—'], [undefined, 0, '—'], [Number.NaN, 2, '—'], ['5', 0, '—'],
  ];
  for (const [value, decimals, text] of cases) assert.equal(formatValue(value, decimals), text, String(value));
  assert.deepEqual([rangeMark(29.9, [30, 50]), rangeMark(30, [30, 50]), rangeMark(50, [30, 50]), rangeMark(50.1, [30, 50])], ['low', '', '', 'high']);
  assert.deepEqual([rangeMark(null, [1, 2]), rangeMark(5, null), rangeMark(1, [0, 0])], ['', '', 'high']);
  assert.equal(rangeText([1.5, 2]), '1,5–2');
  assert.equal(rangeText([0, 0]), '0');
  assert.equal(rangeText(null), '—');
});

test('every row of the details names a member of the "details" message', () => {
  const example = JSON.parse('{"what":"details","received":150,"accepted":148,"rrnn":812.5,"sdnn":41.27,"hr":73.85,"mxdmn":190,"cv":5.079,"mo":825,"amo":38.51,"si":124.2,"vlf":21.35,"lf":40.12,"hf":38.53,"lfnu":51.01,"lf_hf":1.041,"criteria":[0,1,0,0,1],"rmssd":35.62,"pnn50":14.77,"sd1":25.27,"sd2":52.54}');
  const rows = GROUPS.flatMap((g) => g.rows);
  assert.equal(rows.length, 21);
  for (const row of rows) assert.equal(typeof detailValue(example, row.key), 'number', row.key);
  assert.equal(detailValue(example, 'criteria.4'), 1);
  assert.equal(detailValue({ criteria: 'x' }, 'criteria.0'), undefined);
});

test('results without an analysis carry their notice; the Poincaré pairs use the accepted intervals', () => {
  const notice = 'Количество RR-интервалов слишком мало для обработки...';
  assert.equal(resultNotice({ what: 'results', info: notice }), notice);
  assert.equal(resultNotice({ what: 'results', pulse: 75, info: notice }), '');
  assert.equal(resultNotice({ what: 'results' }), '');
  // In the order the analysis keeps them (its SD1 and SD2 come from the same sequence).
  assert.deepEqual(poincarePairs([800, 820, 200, 900, 810, 830]), [[800, 810], [810, 830]]);
  assert.equal(formatDateTime(new Date(2026, 0, 5, 9, 7)), '05.01.2026 09:07');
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
