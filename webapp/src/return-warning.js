// The done screen's quiet-period return with its warning: the page says this long ahead that it
// will go back to the start, so that someone still reading can stay. Tested in ../tests.
export const RETURN_WARNING_MS = 20000;

// When the warning shows, in ms after the last press or key: at once when the whole period is
// shorter than the warning.
export function warningAfterMs(returnAfterMs, warningMs = RETURN_WARNING_MS) {
  return Math.max(0, returnAfterMs - warningMs);
}

// The whole seconds the warning shows as left, `remainingMs` before the return (never 0 while it shows).
export function secondsLeft(remainingMs) {
  return Math.max(1, Math.ceil(remainingMs / 1000));
}

// A quiet period that warns before it ends: `restart()` starts it again (a press, a key, "stay"),
// `onWarning(seconds)` is called when the warning shows and each second after it with the seconds
// left, `onWarning(0)` when a restart ends the warning, and `onReturn()` when the period is over.
// `now`, `setTimer` and `clearTimer` are the clock (replaced in the unit tests).
export function returnClock({ returnAfterMs, warningMs = RETURN_WARNING_MS, onWarning, onReturn, now = () => Date.now(), setTimer = setTimeout, clearTimer = clearTimeout }) {
  let timer = 0;
  let deadline = 0;
  let warning = false;
  const stop = () => {
    clearTimer(timer);
    timer = 0;
  };
  const tick = () => {
    const left = deadline - now();
    if (left <= 0) {
      timer = 0;
      warning = false;
      onReturn();
      return;
    }
    warning = true;
    onWarning(secondsLeft(left));
    // The next whole second, or the return.
    timer = setTimer(tick, left % 1000 || 1000);
  };
  return {
    restart() {
      stop();
      deadline = now() + returnAfterMs;
      if (warning) onWarning(0);
      warning = false;
      timer = setTimer(tick, warningAfterMs(returnAfterMs, warningMs));
    },
    stop,
  };
}
