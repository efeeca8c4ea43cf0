// The heart's beat as a function of time, so that the page can set it in the frames the live trace
// draws anyway instead of running an animation of its own: a beat of its own would have the browser
// put together and draw about twenty more frames a second. The curve is the one the style sheet
// had: scale 1 to 1.14 over the first 30 % of 350 ms and back to 1, each part eased out
// (cubic-bezier(0, 0, 0.58, 1)).
import { easeOut } from './easing.js';

export const BEAT_MS = 350;
const PEAK = 1.14;
const PEAK_AT = 0.3;

// The heart's scale `elapsed` ms after its beat began (1 before and after the beat).
export function heartScale(elapsed) {
  if (!(elapsed > 0) || elapsed >= BEAT_MS) return 1;
  const progress = elapsed / BEAT_MS;
  if (progress < PEAK_AT) return 1 + (PEAK - 1) * easeOut(progress / PEAK_AT);
  return PEAK - (PEAK - 1) * easeOut((progress - PEAK_AT) / (1 - PEAK_AT));
}
