// Whether the person has asked their system for less motion: the heart and the waiting dots then
// stand still (the ECG trace, which is the measurement itself, still draws).
export function reducedMotion() {
  return typeof window !== 'undefined' && !!window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}
