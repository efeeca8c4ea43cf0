// Shared by the tests of the page in English: nothing Russian is shown or read out.
import assert from 'node:assert/strict';

export const CYRILLIC = /[А-Яа-яЁё]/;

// The page's address with its settings, and `lang=en` when `english`.
export function withLanguage(query, english) {
  if (!english) return query;
  return query ? `${query}&lang=en` : '?lang=en';
}

// The visible text of the page and every text a screen reader or a tooltip gives (aria-label, alt,
// title, placeholder), and the document's title and language: English, no Cyrillic letter anywhere.
// Checks every element, so texts that later components add through `t` are covered as well.
export async function expectEnglish(page, what) {
  const shown = await page.evaluate(() => {
    const attributes = ['aria-label', 'aria-description', 'aria-valuetext', 'alt', 'title', 'placeholder'];
    // The language switch names Russian in Russian, marked as such: the only Russian allowed.
    const marked = [...document.body.querySelectorAll('[lang="ru"]')];
    const before = marked.map((el) => el.style.display);
    marked.forEach((el) => (el.style.display = 'none'));
    const texts = [['the page', document.body.innerText], ['the title', document.title]];
    marked.forEach((el, i) => (el.style.display = before[i]));
    for (const el of document.querySelectorAll('*')) {
      if (marked.some((m) => m.contains(el))) continue;
      for (const name of attributes) if (el.hasAttribute(name)) texts.push([`${el.tagName.toLowerCase()}[${name}]`, el.getAttribute(name)]);
    }
    return { lang: document.documentElement.lang, texts };
  });
  assert.equal(shown.lang, 'en', `${what}: the document's language`);
  const russian = shown.texts.filter(([, text]) => CYRILLIC.test(text));
  assert.deepEqual(russian, [], `${what}: Russian shown in English mode`);
}

// A PDF's text has no Cyrillic letter.
export function expectEnglishText(text, what) {
  const found = text.match(new RegExp(`.{0,40}${CYRILLIC.source}.{0,40}`));
  assert.equal(found, null, `${what}: Russian in English mode`);
}
