// The details view as a public kiosk shows it: no downloads without "staff=1", both sizes with their
// screenshots, and the quiet-period return from the details as from the results, with its warning.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitForScreen, screenshot } from './lib/browser.mjs';
import { SIZES, sizeName, useBrowser, expectFits, pageAtInstruction } from './lib/kiosk.mjs';
import { toDone } from './lib/results.mjs';
import { expectAccessible } from './lib/access.mjs';

const holder = useBrowser();

test('without "staff=1" the details offer no download; the view warns before its quiet-period return', { timeout: 120000 }, async (t) => {
  for (const size of SIZES) {
    await t.test(sizeName(size), async (tt) => {
      // The warning shows three seconds after the last press, twenty before the return.
      const { page } = await pageAtInstruction(tt, holder.browser, 'longest.txt', size, '?return=23');
      await toDone(page, size);
      await page.click('.more-button');
      await page.waitForSelector('.details');
      await screenshot(page, `ui-details-${sizeName(size)}`);
      assert.equal(await page.$$eval('.return-warning', (e) => e.length), 0, 'no warning before its time');
      assert.equal(await page.$$eval('.export-link', (e) => e.length), 0);
      await expectFits(page, 'details');
      await expectAccessible(page, 'details');

      // Left alone, the details warn, and then go back to the start like the results.
      await page.waitForSelector('.return-warning', { timeout: 5000 });
      assert.match((await page.textContent('.return-warning')).trim(), /^Через (20|19) с экран вернётся к началу\.$/);
      assert.match(await page.textContent('[role="status"]'), /Через 20 с экран вернётся к началу\./, 'announced');
      await expectFits(page, 'details with the return warning');
      await expectAccessible(page, 'details with the return warning');
      await page.waitForEvent('load', { timeout: 25000 });
      await waitForScreen(page, 'connected');
      assert.equal(await page.$$eval('.details, .results', (e) => e.length), 0);
    });
  }
});
