// The page's language. Russian is the system's own language and the default; English is shown
// through tables keyed by the exact Russian text, so every Russian text stays written once, where
// it is used, and a missing English entry shows up in the tests rather than on the kiosk.
import Vue from 'vue';
import { ENGLISH } from './english/index.js';

export const LANGUAGES = ['ru', 'en'];

// The switch names each language in itself; these names are never translated.
export const LANGUAGE_NAMES = [
  { code: 'ru', name: 'Русский' },
  { code: 'en', name: 'English' },
];

// Reactive, so every text read through `t` follows a change of language at once.
export const language = Vue.observable({ code: 'ru' });

export function setLanguage(code) {
  language.code = LANGUAGES.includes(code) ? code : 'ru';
}

// Fills the `{name}` places of a text with `values`; a place without a value stays as it is.
function fill(text, values) {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (place, name) => (Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : place));
}

// The text in the page's language: the Russian text itself, or its English entry, with `values` in
// its `{name}` places (the key is the Russian text with its places, so the English entry can put
// them where English wants them).
export function t(russian, values) {
  const english = language.code === 'en' ? ENGLISH.get(russian) : undefined;
  return fill(english === undefined ? russian : english, values);
}

// The decimal mark of figures in the page's language.
export function decimalMark() {
  return language.code === 'en' ? '.' : ',';
}
