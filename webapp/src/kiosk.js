// The page's screens and the events that move it between them, as one pure function: every rule of
// the screen flow is a row of the table in ../tests/kiosk.test.mjs. The page sends the events and
// does what a new screen asks for; nothing else sets the screen.
//
//   connecting    waiting for the stream to open
//   connectError  the stream failed; the page tries again by itself
//   connected     the instruction, with the live trace
//   idle          the instruction with nobody at the electrodes: the trace stands still
//   processing    the test, with the live trace and the interval counter
//   done          the results (and their details)

export const SCREENS = ['connecting', 'connectError', 'connected', 'idle', 'processing', 'done'];
export const FIRST_SCREEN = 'connecting';

// The events:
//   reset    the page connects afresh (its first connection, the "Подключиться" button)
//   retry    the error screen's own attempt to connect again (a timer)
//   opened   the stream opened
//   settled  a second after the stream opened (a timer; only the open stream's counts)
//   beat     an "rr" message (they come only while the library detects beats)
//   quiet    no "rr" message for a while on the instruction (a timer)
//   start    a press or a touch, or the hardware button
//   error    the stream's error event or its loss
//   results  the "results" message
//   details  the "details" message
export const EVENTS = ['reset', 'retry', 'opened', 'settled', 'beat', 'quiet', 'start', 'error', 'results', 'details'];

export function next(screen, event) {
  switch (event) {
    case 'reset':
      return 'connecting';
    case 'settled':
      // Only a screen that waits for the device moves on: an error since, or an early result, wins.
      return screen === 'connecting' || screen === 'connectError' ? 'connected' : screen;
    case 'quiet':
      return screen === 'connected' ? 'idle' : screen;
    case 'beat':
      return screen === 'idle' ? 'connected' : screen;
    case 'start':
      // A press starts the test only on the live instruction; on the idle one it wakes the trace.
      if (screen === 'idle') return 'connected';
      return screen === 'connected' ? 'processing' : screen;
    case 'error':
      // What was counted is no one's result; results already shown stay.
      return screen === 'done' ? 'done' : 'connectError';
    case 'results':
      return 'done';
    default:
      return screen;
  }
}

// The screens with the language switch: the instruction (live or idle) and the results, where a
// person reads; never while the page connects or the test runs.
export function offersLanguage(screen) {
  return screen === 'connected' || screen === 'idle' || screen === 'done';
}
