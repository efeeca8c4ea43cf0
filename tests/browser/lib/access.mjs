// Accessibility checks shared by the screen tests: axe-core's WCAG A and AA rules run in the page,
// the size of every target, and what the status card's live region says over time.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// WCAG 2.0, 2.1 and 2.2, levels A and AA.
export const WCAG_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];

// axe-core's violations on the page as it is: "rule: element, element" per rule broken.
export async function axeViolations(page) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ path: axeSource });
  const violations = await page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => `${n.target.join(' ')} (${n.failureSummary.replace(/\s+/g, ' ').slice(0, 160)})`).join(', ')}`);
  }, WCAG_AA);
  return violations;
}

// Buttons, links and fields on the screen smaller than 44 x 44 px: "element w x h" each.
export async function smallTargets(page) {
  return page.$$eval('button, a[href], input, select, textarea', (els) =>
    els
      .filter((el) => el.getClientRects().length > 0 && !el.closest('.invisible') && getComputedStyle(el).visibility !== 'hidden')
      .map((el) => [el, el.getBoundingClientRect()])
      // A control out of sight until it has the focus is measured when it has it.
      .filter(([el, r]) => !(r.width <= 1 && r.height <= 1 && getComputedStyle(el).clip !== 'auto'))
      .filter(([, r]) => r.width < 44 || r.height < 44)
      .map(([el, r]) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} ${Math.round(r.width)} x ${Math.round(r.height)}`));
}

export async function expectAccessible(page, what) {
  assert.deepEqual(await axeViolations(page), [], `${what}: axe-core's WCAG A and AA rules`);
  assert.deepEqual(await smallTargets(page), [], `${what}: every target at least 44 x 44 px`);
}

// Has the page record each text of the status card's live region (whitespace as read), from its
// first to its last: call before the page loads. `announcements(page)` returns them.
export async function recordAnnouncements(page) {
  await page.addInitScript(() => {
    window.announced = [];
    const note = () => {
      const region = document.querySelector('[role="status"]');
      if (!region) return;
      // The text as read: what aria-hidden hides is not.
      const read = (node) => {
        if (node.nodeType === Node.TEXT_NODE) return node.data;
        if (node.nodeType !== Node.ELEMENT_NODE || node.getAttribute('aria-hidden') === 'true') return '';
        return [...node.childNodes].map(read).join(' ');
      };
      const text = read(region).replace(/\s+/g, ' ').trim();
      if (window.announced[window.announced.length - 1] !== text) window.announced.push(text);
    };
    new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
  });
}

export async function announcements(page) {
  return page.evaluate(() => window.announced);
}

// The element that has the keyboard's focus: its classes, size, and whether its focus is drawn.
export async function focused(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    const r = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    return {
      classes: [...el.classList],
      text: el.textContent.trim(),
      width: r.width,
      height: r.height,
      ring: el.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
    };
  });
}
