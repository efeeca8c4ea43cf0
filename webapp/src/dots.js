// The three waiting dots of the test screen, set in the frames the live trace draws anyway: an
// animation of their own would have the browser put together and draw a frame at every refresh of
// the screen while the test runs. The curve is the style sheet's: each dot fades in over the first
// 40 % of a 1.4 s cycle and out again by 80 %, eased, the second and third dot 0.2 s and 0.4 s later,
// and a dot is hidden before its first cycle begins.
import { ease } from './easing.js';

export const DOTS_CYCLE_MS = 1400;
export const DOT_DELAYS_MS = [0, 200, 400];

// The dots change at most every other frame of the trace (its blocks come every 40 ms), all three
// at once. The compositor redraws one rectangle around everything that changed in a frame, so a
// frame in which the dots change redraws the whole screen between them and the trace's newest
// samples; every other frame halves that cost, and a fade still takes seven steps.
export const DOTS_STEP_MS = 70;

// A dot's opacity `elapsed` ms after the dots appeared, for a dot that starts `delay` ms later.
export function dotOpacity(elapsed, delay = 0) {
  const since = elapsed - delay;
  if (!(since >= 0)) return 0;
  const progress = (since % DOTS_CYCLE_MS) / DOTS_CYCLE_MS;
  if (progress < 0.4) return ease(progress / 0.4);
  if (progress < 0.8) return 1 - ease((progress - 0.4) / 0.4);
  return 0;
}
