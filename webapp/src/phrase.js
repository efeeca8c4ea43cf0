// Texts with numbers in them: a phrase (already in the page's language) with named places such as
// "{count}", filled in. Each phrase stays one literal, so its translation is one entry as well.
export function fill(phrase, values = {}) {
  return phrase.replace(/\{(\w+)\}/g, (place, name) => (name in values ? String(values[name]) : place));
}
