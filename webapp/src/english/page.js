// The page's own texts.
export const PAGE = {};
