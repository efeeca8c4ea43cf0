// The results screen with every conclusion text and both PARS line counts, at both kiosk sizes, in
// Russian and in English.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './lib/service.mjs';
import { waitForScreen, layoutFaults } from './lib/browser.mjs';
import { SIZES, sizeName, useBrowser, pageAtInstruction } from './lib/kiosk.mjs';
import { LIBRARY } from '../../webapp/src/english/library.js';

const holder = useBrowser();

// The conclusions as the library writes them: each text of the 5 x 5 grid.
function conclusions() {
  const source = readFileSync(join(repoRoot, 'library/core/src/texts_fs2.cpp'), 'utf8');
  const body = source.slice(source.indexOf('FS_2[25]'), source.indexOf('};')).replace(/\/\/.*$/gm, '');
  const entries = [...body.matchAll(/((?:\s*"(?:[^"\\]|\\.)*")+)\s*,/g)];
  return entries.map((m) => [...m[1].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((s) => s[1]).join(''));
}

// Every conclusion with each of `pars` ([score, state text]) at both sizes: the page at `query`
// shows it as `shown` gives it, with nothing cut.
async function everyConclusionFits(t, { query, pars, shown }) {
  const texts = conclusions();
  assert.equal(texts.length, 25);
  for (const size of SIZES) {
    await t.test(sizeName(size), async (tt) => {
      const { page } = await pageAtInstruction(tt, holder.browser, 'longest.txt', size, query);
      await page.mouse.click(size.width / 2, size.height - 40);
      await waitForScreen(page, 'done', 30000);
      for (const [index, fs] of texts.entries()) {
        for (const [score, state] of pars) {
          const result = { what: 'results', pulse: 120, pulsef: 119.876543, pars: score, pars_text: state, fs_index: index + 1, fs_text: fs };
          // The results are shown afresh, as a new result would be: the pictures are drawn again.
          await page.evaluate(async (r) => {
            let vm = document.querySelector('[data-screen]').__vue__;
            while (vm.$options.name !== 'App') vm = vm.$parent || vm.$children[0];
            vm.screen = 'processing';
            await vm.$nextTick();
            vm.result = r;
            vm.screen = 'done';
            await vm.$nextTick();
          }, result);
          assert.equal((await page.innerText('.conclusion')).trim(), shown(fs));
          assert.deepEqual(await layoutFaults(page), [], `conclusion ${index + 1}, PARS ${score}`);
        }
      }
    });
  }
}

test('every conclusion with a one-line and a two-line PARS text fits at both sizes', { timeout: 120000 }, (t) =>
  everyConclusionFits(t, {
    query: '',
    pars: [
      [2, 'Состояние оптимального рабочего напряжения'],
      [3, 'Умеренное напряжение регуляторных систем с вовлечением^nдополнительных функциональных резервов'],
    ],
    shown: (fs) => fs.replaceAll('^n', ' '),
  }));

test('every conclusion in English, with the shortest and the longest PARS text, fits at both sizes', { timeout: 120000 }, (t) =>
  everyConclusionFits(t, {
    query: '?lang=en',
    pars: [
      [2, 'Состояние оптимального рабочего напряжения'],
      [4, 'Выраженное напряжение регуляторных систем с активной^nмобилизацией защитных механизмов'],
    ],
    shown: (fs) => LIBRARY[fs],
  }));
