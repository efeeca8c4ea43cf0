// The live ECG trace without a browser: its sweep, its geometry and the part of it that a frame must
// draw again. The component draws with these, and the unit tests run them under node.

// Samples across the trace's width: a sweep holds this many before it starts again at the left.
export const SWEEP_SAMPLES = 1600;

const X_MIN = 0;
const X_MAX = SWEEP_SAMPLES;
const Y_MIN = -1000;
const Y_MAX = 1000;

// A sample's place on the canvas, in whole canvas pixels: x from the sample number over the sweep,
// y from the value, with -1000 at the bottom edge and 1000 at the top. Rounded as the results' plots
// round.
export const TRACE = {
  width: 1100,
  height: 400,
  xRange: [X_MIN, X_MAX],
  yRange: [Y_MIN, Y_MAX],
  colour: '#11CEC3',
  lineWidth: 2,
  pixelX: (x, width) => Math.round(width * ((x - X_MIN) / (X_MAX - X_MIN))),
  pixelY: (y, height) => Math.round(height * (1 - (y - Y_MIN) / (Y_MAX - Y_MIN))),
};

// What a frame draws after `drawn` of the trace's points are on the canvas: the columns from a little
// left of the last drawn point to a little right of the newest (`left`..`right`, canvas pixels), and
// the first point of the stroke (`from`). The stroke starts far enough left of the band that every
// line piece and joint reaching into the band is part of it, so the band's pixels come out exactly as
// a stroke of the whole trace would leave them, and the joint at the last drawn point, which was the
// line's end until now, is drawn as a joint. Null when there is nothing new.
//
// Given the values `ys`, the band also stops a little above and below the stroke (`top`..`bottom`),
// else it is the canvas's whole height. Nothing else of this sweep lies in the band's columns (a new
// sweep starts on a cleared canvas), so the rows beyond the stroke stay empty either way; a shorter
// band is a smaller part of the screen for the browser to draw again.
export function bandToDraw(xs, drawn, width, height, lineWidth, ys = null) {
  const count = xs.length;
  if (count === 0 || drawn >= count) return null;
  const margin = Math.ceil(lineWidth) + 1;
  const anchor = drawn > 0 ? drawn - 1 : 0;
  const left = Math.max(0, TRACE.pixelX(xs[anchor], width) - margin);
  const right = Math.min(width, TRACE.pixelX(xs[count - 1], width) + margin);
  let from = anchor;
  while (from > 0 && TRACE.pixelX(xs[from], width) > left - margin) from -= 1;
  const rows = ys ? strokeRows(ys, from, height) : null;
  const top = rows ? Math.max(0, rows.top - margin) : 0;
  const bottom = rows ? Math.min(height, rows.bottom + margin) : height;
  return { left, right, top, bottom, from };
}

// The highest and lowest canvas row of the values from `from` on (a missing value is bridged, so
// it has no row); null when none has a value.
function strokeRows(ys, from, height) {
  let top = Infinity;
  let bottom = -Infinity;
  for (let i = from; i < ys.length; i++) {
    if (ys[i] === null || ys[i] === undefined) continue;
    const y = TRACE.pixelY(ys[i], height);
    top = Math.min(top, y);
    bottom = Math.max(bottom, y);
  }
  return top <= bottom ? { top, bottom } : null;
}

// Appends a block of samples to the trace [xs, ys] (numbered from 1). A block that would pass the
// right edge empties the trace first, so the trace sweeps from the left again.
export function appendSweep(trace, samples, width = SWEEP_SAMPLES) {
  const [xs, ys] = trace;
  let last = xs.length ? xs[xs.length - 1] : 0;
  if (last + samples.length > width) {
    xs.splice(0);
    ys.splice(0);
    last = 0;
  }
  for (const sample of samples) {
    last += 1;
    xs.push(last);
    ys.push(sample);
  }
  return trace;
}
