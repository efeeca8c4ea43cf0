// The style sheet's timing functions, for what the page sets frame by frame itself: y of the cubic
// Bézier curve from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2) at x (0..1). The
// curve's parameter for x is found by halving, which is exact to far below a visible step.
export function cubicBezier(x1, y1, x2, y2) {
  const at = (a, b, t) => 3 * a * (1 - t) * (1 - t) * t + 3 * b * (1 - t) * t * t + t * t * t;
  return (x) => {
    let low = 0;
    let high = 1;
    for (let i = 0; i < 24; i++) {
      const mid = (low + high) / 2;
      if (at(x1, x2, mid) < x) low = mid;
      else high = mid;
    }
    return at(y1, y2, (low + high) / 2);
  };
}

export const ease = cubicBezier(0.25, 0.1, 0.25, 1);
export const easeOut = cubicBezier(0, 0, 0.58, 1);
