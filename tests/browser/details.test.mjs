// The results for a clinician: the details view with its ranges, footnotes, the quality of the
// recording and the Poincaré plot; for staff the person's age and sex and the R-R series; a poor
// recording; and results that come without details.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { appState } from './lib/browser.mjs';
import { SIZES, sizeName, useBrowser, expectFits, pageAtInstruction } from './lib/kiosk.mjs';
import { seriesOf, toDone, detailRows, textsOf, rhythmDrawn } from './lib/results.mjs';
import { screenshot } from './lib/browser.mjs';
import { expectAccessible } from './lib/access.mjs';

const holder = useBrowser();

test('the details view at both sizes: every figure with its range or "—", footnotes, quality, the Poincaré plot, staff export', { timeout: 150000 }, async (t) => {
  const { beats, startPos, details } = seriesOf('longest.txt');
  for (const size of SIZES) {
    const name = sizeName(size);
    await t.test(name, async (tt) => {
      const { page, service } = await pageAtInstruction(tt, holder.browser, 'longest.txt', size, '?staff=1');
      await toDone(page, size);
      // The button comes with the details message, and the page then lets the stream go.
      await page.waitForSelector('.more-button', { timeout: 5000 });
      assert.equal((await page.textContent('.more-button')).trim(), 'Подробнее');
      assert.equal(await appState(page, 'vm.stream === null'), true, 'the stream closed after the details');
      for (let i = 0; i < 50 && !service.log().includes('context closed'); i++) await page.waitForTimeout(100);
      assert.match(service.log(), /context closed/);

      await page.click('.more-button');
      await page.waitForSelector('.details');
      assert.equal(await page.$$eval('.results', (e) => e.length), 0, 'the details replace the results');
      assert.deepEqual(await textsOf(page, '.details .quality-line'), [
        'Получено интервалов 150', 'Принято 147 (98,0 %)', 'Удалено 3 (2,0 %)', 'Длительность записи 2:52',
        'Удалено подряд, наибольшая серия 3', 'Ошибки связи 0',
      ]);
      assert.equal((await page.textContent('.details-poor')).trim(), '', '2 % removed is no poor recording');
      const rows = await detailRows(page);
      assert.equal(Object.keys(rows).length, 22);
      // No range but the heart rate's by sex, which needs the sex: "—" everywhere, and no marks.
      assert.deepEqual(rows.SI, ['6', '', '—']);
      assert.deepEqual(rows.MxDMn, ['1035', '', '—']);
      assert.deepEqual(rows.HR, ['52', '', '—']);
      assert.deepEqual(rows['LF/HF'], ['—', '', '—'], 'a ratio the analysis could not form');
      assert.deepEqual([rows.A, rows.E], [['−1', '', ''], ['+2', '', '']], 'the criteria are scores');
      assert.equal(await page.$$eval('.details .details-row.out', (r) => r.length), 0);
      assert.deepEqual(await textsOf(page, '.details .details-footnote'), [
        '¹ SDNN, LF, HF, LFnu, LF/HF: нужна запись не короче 3 мин (Choi и др., 2017); это измерение длилось 2:52.',
        '² pNN50: нужна запись не короче 4 мин 30 с (Choi и др., 2017); это измерение длилось 2:52.',
        '³ VLF: нужна запись не короче 5 мин (Vest и др., 2018); это измерение длилось 2:52.',
        '⁴ LF/HF: нет значения — в диапазоне HF нет мощности.',
      ]);
      assert.deepEqual(await textsOf(page, '.details .details-row.details-LF-HF sup'), ['⁴', '¹']);
      assert.deepEqual(await textsOf(page, '.details .details-norms-line'),
        ['Нормы — для взрослых в покое по записям 5 мин; это измерение длилось 2 мин 52 с, принято интервалов: 147. Киоск не ставит диагноз.']);
      assert.match((await textsOf(page, '.details .details-legend'))[0], /^Баллы от −2 до \+2: 0 — ни одно из правил не выполняется, ±1 — умеренный сдвиг, ±2 — выраженный; знак — его направление\.$/);
      assert.equal(await page.$$eval('.details .details-band', (b) => b.length), 0);
      const sources = (await textsOf(page, '.details .details-sources'))[0];
      for (const source of ['Dantas E.M.', 'ELSA-Brasil', 'Vest A.N.', 'Choi J.H.', 'Munoz M.L.', 'Nussinovitch U.']) assert.ok(sources.includes(source), source);
      // The Poincaré plot is drawn: some of its pixels carry the points' colour.
      const drawn = await page.$eval('.poincare-canvas', (c) => {
        const { data } = c.getContext('2d').getImageData(0, 0, c.width, c.height);
        let n = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 0 && data[i + 1] > data[i] + 40) n++;
        return n;
      });
      assert.ok(drawn > 100, `${drawn} pixels of the Poincaré points`);
      await expectFits(page, 'details with the staff export');
      await expectAccessible(page, 'details with the staff export');

      // The staff export: the analysis' own series, as text and as CSV with each interval's status. The
      // stream brought one interval more before it, so the beat times are known.
      const download = async (selector) => {
        const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
        return { name: file.suggestedFilename(), text: readFileSync(await file.path(), 'utf8') };
      };
      const txt = await download('.export-txt');
      assert.match(txt.name, /^rr-\d{8}-\d{4}\.txt$/);
      assert.equal(txt.text, details.rr.map((rr) => `${rr}\n`).join(''));
      const csv = await download('.export-csv');
      assert.match(csv.name, /^rr-\d{8}-\d{4}\.csv$/);
      const lines = csv.text.trimEnd().split('\n');
      assert.equal(lines[0], 'beat,time_ms,rr_ms,status');
      assert.equal(lines.length, details.rr.length + 1);
      const time = (beat) => Math.round((beat.t - startPos) * 100) / 100;
      assert.equal(lines[1], `1,${time(beats[1])},${details.rr[0]},accepted`);
      assert.deepEqual(lines.slice(76, 81).map((l) => l.split(',').at(-1)), ['accepted', 'removed', 'removed', 'removed', 'accepted']);
      assert.equal(lines.at(-1), `${details.rr.length},${time(beats.at(-1))},${details.rr.at(-1)},accepted`);

      await page.click('.back-button');
      await page.waitForSelector('.results');
      assert.equal(await page.$$eval('.details', (e) => e.length), 0);
      assert.equal(await rhythmDrawn(page), 2, 'the results are drawn again');
    });
  }
});

test('a poor recording at both sizes: the advice on the results and in the details; staff enter age and sex, kept nowhere', { timeout: 150000 }, async (t) => {
  const poor = 'Много помех в записи: рекомендуем повторить измерение';
  for (const size of SIZES) {
    const name = sizeName(size);
    await t.test(name, async (tt) => {
      const { page, context, requests } = await pageAtInstruction(tt, holder.browser, 'noisy.txt', size, '?staff=1');
      const address = page.url();
      await toDone(page, size);
      await page.waitForSelector('.more-button', { timeout: 5000 });
      assert.equal((await page.textContent('.results-poor')).trim(), poor);
      assert.equal(await rhythmDrawn(page), 2);
      await expectFits(page, 'results of a poor recording, with the longest texts');
      await screenshot(page, `ui-results-poor-${name}`);
      await expectAccessible(page, 'results of a poor recording');

      await page.click('.more-button');
      await page.waitForSelector('.details');
      assert.equal((await page.textContent('.details-poor')).trim(), poor);
      assert.deepEqual(await textsOf(page, '.details .quality-line'), [
        'Получено интервалов 150', 'Принято 138 (92,0 %)', 'Удалено 12 (8,0 %)', 'Длительность записи 2:50',
        'Удалено подряд, наибольшая серия 3', 'Ошибки связи 37',
      ]);
      assert.deepEqual((await detailRows(page)).HR, ['52', '', '—']);

      // A man of 50: the heart rate's range for his sex, and the band named under the tables.
      const requestsBefore = requests.length;
      await page.fill('.person-age', '50');
      await page.click('.person-male');
      assert.deepEqual((await detailRows(page)).HR, ['52', '', '48–80']);
      assert.deepEqual(await textsOf(page, '.details .details-band'), ['Нормы ЧСС: ELSA-Brasil, мужчины 35–74 лет']);
      await expectFits(page, 'details with the staff fields');
      await screenshot(page, `ui-details-staff-${name}`);
      await expectAccessible(page, 'details with the staff fields');
      // A woman: her range starts at 52, and 52 as shown lies inside it.
      await page.click('.person-female');
      assert.deepEqual((await detailRows(page)).HR, ['52', '', '52–84']);
      // Outside the band's ages the adults' "—" applies, and the page says why.
      await page.fill('.person-age', '80');
      assert.deepEqual((await detailRows(page)).HR, ['52', '', '—']);
      assert.deepEqual(await textsOf(page, '.details .details-band'), ['Нормы ЧСС для 80 лет нет (ELSA-Brasil: 35–74 лет)']);
      // The chosen sex pressed again is no sex: the adults' ranges, no band.
      await page.fill('.person-age', '');
      await page.click('.person-female');
      assert.deepEqual([(await detailRows(page)).HR, await textsOf(page, '.details .details-band')], [['52', '', '—'], []]);
      await page.fill('.person-age', '41');
      await page.click('.person-male');
      await expectFits(page, 'details with the staff fields filled');

      // What was entered stays in the open page: back and forth keeps it, nothing is stored or sent.
      await page.click('.back-button');
      await page.click('.more-button');
      assert.equal(await page.inputValue('.person-age'), '41');
      assert.equal(await page.getAttribute('.person-male', 'aria-pressed'), 'true');
      assert.equal(page.url(), address);
      assert.deepEqual(await page.evaluate(() => [localStorage.length, sessionStorage.length, document.cookie]), [0, 0, '']);
      assert.deepEqual((await context.cookies()).length, 0);
      const origin = new URL(address).origin;
      assert.deepEqual(requests.slice(requestsBefore).filter((r) => r.url.startsWith(origin)), [], 'no request to the service while staff enter the person');
    });
  }
});

test('results without details: no "Подробнее", and the stream is let go after a while all the same', { timeout: 60000 }, async (t) => {
  // This recording's results are not followed by details.
  const { page, service } = await pageAtInstruction(t, holder.browser, 'hands-off.txt', { width: 1280, height: 800 });
  await toDone(page, { width: 1280, height: 800 });
  assert.equal(await page.$$eval('.more-button', (e) => e.length), 0);
  assert.equal(await page.$$eval('.print-button', (e) => e.length), 1, 'the results can be printed without details');
  assert.equal(await page.$$eval('.rhythm, .results-poor', (e) => e.length), 0, 'the pictures and the quality come with the details');
  assert.equal(await appState(page, 'vm.stream !== null'), true, 'waiting for the details');
  await page.waitForFunction(() => {
    let vm = document.querySelector('[data-screen]').__vue__;
    while (vm.$options.name !== 'App') vm = vm.$parent || vm.$children[0];
    return vm.stream === null;
  }, null, { timeout: 8000 });
  for (let i = 0; i < 50 && !service.log().includes('context closed'); i++) await page.waitForTimeout(100);
  assert.match(service.log(), /context closed/);
});
