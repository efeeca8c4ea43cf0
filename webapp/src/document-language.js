// The document follows the page's language: its `lang` (for screen readers and hyphenation) and the
// title the browser and the task bar show.
import { language, t } from './language.js';

export const PAGE_TITLE = 'Измерение вариабельности сердечного ритма';

export function documentTexts() {
  return { lang: language.code, title: t(PAGE_TITLE) };
}

export function showOnDocument(doc, { lang, title }) {
  doc.documentElement.lang = lang;
  doc.title = title;
}
