// Every screen of the page at one kiosk size, with the longest texts: nothing cut, nothing off the
// screen, the status card centred, no break of the WCAG A and AA rules that axe-core checks, every
// target 44 px or more; with `english`, the page in English (`?lang=en`) with no Russian shown. Its
// screenshots are the ones docs/ keeps (English ones named ui-<screen>-en-<size>).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Service, recording } from './service.mjs';
import { openPage, waitForScreen, screenshot } from './browser.mjs';
import { sizeName, expectFits, pageAtInstruction } from './kiosk.mjs';
import { rhythmDrawn } from './results.mjs';
import { expectAccessible } from './access.mjs';
import { expectEnglish, withLanguage } from './english.mjs';

export function everyScreenAt(holder, size, { english = false } = {}) {
  const name = english ? `en-${sizeName(size)}` : sizeName(size);
  const address = (query = '') => withLanguage(query, english);
  // The layout holds, and in English nothing Russian is shown.
  const expectScreen = async (page, what) => {
    await expectFits(page, what);
    if (english) await expectEnglish(page, what);
  };
  const language = english ? ' in English' : '';
  test(`every screen at ${sizeName(size)}${language}: nothing cut, nothing off the screen, the status card centred, accessible`, { timeout: 120000 }, async (t) => {
    await t.test('connecting', async (tt) => {
      const service = await Service.start({ emulate: recording('silent.txt') });
      tt.after(() => service.stop());
      const { page, context } = await openPage(holder.browser, size);
      tt.after(() => context.close());
      await page.goto(`${service.origin}/${address()}`);
      await waitForScreen(page, 'connecting');
      await page.waitForTimeout(1200);
      await expectScreen(page, 'connecting');
      await screenshot(page, `ui-connecting-${name}`);
      await expectAccessible(page, 'connecting');
    });

    await t.test('connection error', async (tt) => {
      const service = await Service.start({ emulate: recording('normal.txt') });
      tt.after(() => service.stop());
      // Another client holds the device.
      const other = new AbortController();
      const held = await fetch(`${service.origin}/api/v1/cardilo`, { signal: other.signal });
      await held.body.getReader().read();
      tt.after(() => other.abort());
      const { page, context } = await openPage(holder.browser, size);
      tt.after(() => context.close());
      await page.goto(`${service.origin}/${address()}`);
      await waitForScreen(page, 'connectError');
      await expectScreen(page, 'connection error');
      await screenshot(page, `ui-error-${name}`);
      await expectAccessible(page, 'connection error');
    });

    await t.test('instruction, testing and the longest result', async (tt) => {
      const { page } = await pageAtInstruction(tt, holder.browser, 'longest.txt', size, address());
      await page.waitForFunction(() => getComputedStyle(document.querySelector('.chart-card')).opacity === '1');
      await expectScreen(page, 'instruction');
      await screenshot(page, `ui-instruction-${name}`);
      await expectAccessible(page, 'instruction');
      await page.mouse.click(size.width / 2, size.height - 40);
      await waitForScreen(page, 'processing');
      await page.waitForFunction(() => Number(document.querySelector('.count').textContent) >= 5);
      await expectScreen(page, 'testing');
      await screenshot(page, `ui-testing-${name}`);
      await expectAccessible(page, 'testing');
      await waitForScreen(page, 'done', 30000);
      // Six lines of conclusion and two of PARS text, with the rhythm pictures under them (drawn when
      // the details come).
      assert.equal(await rhythmDrawn(page), 2);
      await page.waitForSelector('.more-button', { timeout: 5000 });
      await expectScreen(page, 'results');
      await screenshot(page, `ui-results-${name}`);
      await expectAccessible(page, 'results');
    });

    await t.test('nobody at the electrodes', async (tt) => {
      const { page } = await pageAtInstruction(tt, holder.browser, 'idle.txt', size, address('?idle=2'));
      await waitForScreen(page, 'idle', 10000);
      await expectScreen(page, 'idle instruction');
      await screenshot(page, `ui-idle-${name}`);
      await expectAccessible(page, 'idle instruction');
    });

    await t.test('hands off the electrodes', async (tt) => {
      const { page } = await pageAtInstruction(tt, holder.browser, 'hands-off.txt', size, address());
      await page.mouse.click(size.width / 2, size.height - 40);
      await page.waitForSelector('.hands-hint', { timeout: 20000 });
      await expectScreen(page, 'hint');
      await screenshot(page, `ui-hands-hint-${name}`);
      await expectAccessible(page, 'hint');
    });

    await t.test('too few intervals', async (tt) => {
      const { page } = await pageAtInstruction(tt, holder.browser, 'too-few.txt', size, address());
      await page.mouse.click(size.width / 2, size.height - 40);
      await waitForScreen(page, 'done', 30000);
      await expectScreen(page, 'results without analysis');
      await screenshot(page, `ui-results-too-few-${name}`);
      await expectAccessible(page, 'results without analysis');
    });
  });
}

