// The done screen's quiet-period return and the warning 20 s ahead of it, on a clock of the test's own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RETURN_WARNING_MS, returnClock, secondsLeft, warningAfterMs } from '../src/return-warning.js';

test('the warning starts 20 s before the return, at once for a shorter period; the seconds shown never reach 0', () => {
  assert.equal(RETURN_WARNING_MS, 20000);
  for (const [period, at] of [[120000, 100000], [21000, 1000], [20000, 0], [5000, 0]]) assert.equal(warningAfterMs(period), at, `${period}`);
  for (const [ms, seconds] of [[20000, 20], [19999, 20], [19000, 19], [1, 1], [0, 1]]) assert.equal(secondsLeft(ms), seconds, `${ms} ms`);
});

// A fake clock: timers run in the order of their times as the test moves time on.
function fakeClock() {
  let now = 0;
  let timers = [];
  let next = 1;
  return {
    now: () => now,
    setTimer: (fn, ms) => {
      timers.push({ id: next, at: now + ms, fn });
      return next++;
    },
    clearTimer: (id) => {
      timers = timers.filter((t) => t.id !== id);
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((t) => t !== due);
        now = due.at;
        due.fn();
      }
      now = end;
    },
  };
}

test('the clock warns each second from 20 s ahead, a restart ends the warning, and the period\'s end returns', () => {
  const clock = fakeClock();
  const events = [];
  const period = returnClock({
    returnAfterMs: 30000,
    onWarning: (s) => events.push([clock.now(), s]),
    onReturn: () => events.push([clock.now(), 'return']),
    ...clock,
  });
  period.restart();
  clock.advance(12000);
  assert.deepEqual(events, [[10000, 20], [11000, 19], [12000, 18]]);
  // A press: the warning ends, and all starts again from the press.
  period.restart();
  assert.deepEqual(events.at(-1), [12000, 0]);
  clock.advance(21999);
  assert.deepEqual(events.slice(3), [[12000, 0], [22000, 20], [23000, 19], [24000, 18], [25000, 17], [26000, 16], [27000, 15], [28000, 14], [29000, 13], [30000, 12], [31000, 11], [32000, 10], [33000, 9]]);
  clock.advance(30000);
  assert.deepEqual(events.slice(-2), [[41000, 1], [42000, 'return']]);
  // A restart without a warning on says nothing.
  const count = events.length;
  period.restart();
  assert.equal(events.length, count);
  period.stop();
  clock.advance(60000);
  assert.equal(events.length, count, 'stopped: no warning, no return');
});
