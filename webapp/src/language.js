// The page's language. Russian is the system's own language and the default; English is shown
// through tables keyed by the exact Russian text, so every Russian text stays written once, where
// it is used, and a missing English entry shows up in the tests rather than on the kiosk.
import Vue from 'vue';
import { ENGLISH } from './english/index.js';

export const LANGUAGES = ['ru', 'en'];

// Reactive, so every text read through `t` follows a change of language at once.
export const language = Vue.observable({ code: 'ru' });

export function setLanguage(code) {
  language.code = LANGUAGES.includes(code) ? code : 'ru';
}

// The text in the page's language: the Russian text itself, or its English entry.
export function t(russian) {
  if (language.code !== 'en') return russian;
  const english = ENGLISH.get(russian);
  return english === undefined ? russian : english;
}
