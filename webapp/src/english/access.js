// The texts that screen readers announce and that the page adds for accessibility.
export const ACCESS = {};
