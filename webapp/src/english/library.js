// The texts the measurement library sends (state texts and verdicts), as the page shows them.
export const LIBRARY = {};
