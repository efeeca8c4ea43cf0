// The details view as a public kiosk shows it: no downloads without "staff=1", both sizes with their
// screenshots, and the quiet-period return from the details as from the results.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitForScreen, screenshot } from './lib/browser.mjs';
import { SIZES, sizeName, useBrowser, expectFits, pageAtInstruction } from './lib/kiosk.mjs';
import { toDone } from './lib/results.mjs';

const holder = useBrowser();

test('without "staff=1" the details offer no download; the view keeps the quiet-period return', { timeout: 90000 }, async (t) => {
  for (const size of SIZES) {
    await t.test(sizeName(size), async (tt) => {
      const { page } = await pageAtInstruction(tt, holder.browser, 'longest.txt', size, '?return=5');
      await toDone(page, size);
      await page.click('.more-button');
      await page.waitForSelector('.details');
      assert.equal(await page.$$eval('.export-link', (e) => e.length), 0);
      await expectFits(page, 'details');
      await screenshot(page, `ui-details-${sizeName(size)}`);
      // Left alone, the details go back to the start like the results.
      const reloaded = page.waitForEvent('load', { timeout: 10000 });
      await reloaded;
      await waitForScreen(page, 'connected');
      assert.equal(await page.$$eval('.details, .results', (e) => e.length), 0);
    });
  }
});
