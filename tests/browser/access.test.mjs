// The page for those who use a screen reader or a keyboard, cannot hold a hand steady on a small
// target, or ask for less motion: what the live region says and when, the keyboard's way through the
// screens, the warning before the done screen goes back to the start, and a still heart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitForScreen, screenshot } from './lib/browser.mjs';
import { useBrowser, expectFits, pageAtInstruction } from './lib/kiosk.mjs';
import { Service, recording } from './lib/service.mjs';
import { openPage } from './lib/browser.mjs';
import { recordAnnouncements, announcements, focused, expectAccessible } from './lib/access.mjs';

const holder = useBrowser();
const SIZE = { width: 1280, height: 800 };

const CONNECTING = 'Подключение Пожалуйста, подождите';
const INSTRUCTION = 'Инструкция Разместите руки на электродах. Когда будете готовы нажмите кнопку правой рукой.';
const TESTING = 'Идет тестирование Старайтесь не шевелиться';

// A page of a service playing `file`, its live region recorded from the first moment.
async function recordedPage(t, file, query = '') {
  const service = await Service.start({ emulate: recording(file) });
  t.after(() => service.stop());
  const opened = await openPage(holder.browser, SIZE);
  t.after(() => opened.context.close());
  await recordAnnouncements(opened.page);
  await opened.page.goto(`${service.origin}/${query}`);
  await waitForScreen(opened.page, 'connected');
  return opened.page;
}

test('the live region tells each change in order: connecting, instruction, test, hands hint, results', { timeout: 90000 }, async (t) => {
  await t.test('hands off the electrodes', async (tt) => {
    const page = await recordedPage(tt, 'hands-off.txt');
    await page.mouse.click(640, 760);
    await waitForScreen(page, 'done', 30000);
    assert.deepEqual(await announcements(page), [
      CONNECTING,
      INSTRUCTION,
      TESTING,
      `${TESTING} Держите руки на электродах`,
      TESTING,
      'Тест окончен Результаты готовы. Пульс: 75.',
    ]);
  });

  await t.test('the intervals every 25, never at each beat', async (tt) => {
    // 31 intervals in this test.
    const page = await recordedPage(tt, 'longest.txt');
    await page.mouse.click(640, 760);
    await waitForScreen(page, 'done', 30000);
    assert.deepEqual(await announcements(page), [
      CONNECTING,
      INSTRUCTION,
      TESTING,
      `${TESTING} Интервалов: 25 из 150`,
      'Тест окончен Результаты готовы. Пульс: 52.',
    ]);
  });

  await t.test('too few intervals', async (tt) => {
    const page = await recordedPage(tt, 'too-few.txt');
    await page.mouse.click(640, 760);
    await waitForScreen(page, 'done', 30000);
    const notice = (await page.textContent('.results-notice')).trim();
    assert.equal((await announcements(page)).at(-1), `Тест окончен ${notice}`);
  });
});

test('the keyboard starts the test and works every button of the results, its focus always drawn', { timeout: 60000 }, async (t) => {
  const { page } = await pageAtInstruction(t, holder.browser, 'longest.txt', SIZE);
  const expectFocus = async (className, what) => {
    const now = await focused(page);
    assert.ok(now.classes.includes(className), `${what}: the focus is on ${now.classes.join('.')} "${now.text}"`);
    assert.ok(now.ring, `${what}: the focus is drawn`);
    assert.ok(now.width >= 44 && now.height >= 44, `${what}: ${now.width} x ${now.height}`);
  };
  // Tab until the focus reaches `className`, through the language switch of the title bar first;
  // every control passed on the way has its focus drawn too.
  const tabTo = async (className, what) => {
    for (let presses = 0; presses < 4; ++presses) {
      await page.keyboard.press('Tab');
      const now = await focused(page);
      if (now.classes.includes(className)) return expectFocus(className, what);
      assert.ok(now.classes.includes('language-button'), `${what}: the focus is on ${now.classes.join('.')} "${now.text}"`);
      await expectFocus('language-button', `${what}, on the way`);
    }
    assert.fail(`${what}: Tab never reached ${className}`);
  };

  // The instruction's start button is out of sight until the keyboard reaches it.
  await tabTo('start-button', 'instruction');
  assert.equal((await page.textContent('.start-button')).trim(), 'Начать тест');
  await expectFits(page, 'instruction with the start button');
  await screenshot(page, 'access-start-button-1280x800');
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'processing', 2000);
  await waitForScreen(page, 'done', 30000);
  await page.waitForSelector('.more-button', { timeout: 5000 });

  await tabTo('new-test-button', 'results');
  await page.keyboard.press('Tab');
  await expectFocus('more-button', 'results');
  await page.keyboard.press(' ');
  await page.waitForSelector('.details');
  await expectFocus('back-button', 'details, the focus taken along');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.results');
  await expectFocus('more-button', 'back on the results');
  await page.keyboard.press('Tab');
  await expectFocus('print-button', 'results');
});

test('on the error screen the keyboard reaches "Подключиться", and Enter connects at once', { timeout: 30000 }, async (t) => {
  const service = await Service.start({ emulate: recording('normal.txt') });
  t.after(() => service.stop());
  // Another client holds the device.
  const other = new AbortController();
  const held = await fetch(`${service.origin}/api/v1/cardilo`, { signal: other.signal });
  await held.body.getReader().read();
  t.after(() => other.abort());
  const { page, context, requests } = await openPage(holder.browser, SIZE);
  t.after(() => context.close());
  await page.goto(`${service.origin}/`);
  await waitForScreen(page, 'connectError');
  const streams = () => requests.filter((r) => r.method === 'GET' && r.url === `${service.origin}/api/v1/cardilo`).length;
  const before = streams();
  await page.keyboard.press('Tab');
  const now = await focused(page);
  assert.ok(now.classes.includes('connect-button') && now.ring && now.height >= 44, JSON.stringify(now));
  await page.keyboard.press('Enter');
  // Sooner than the screen's own retry, five seconds on.
  await page.waitForTimeout(1000);
  assert.equal(streams(), before + 1, 'one more stream opened');
});

test('20 s before the results go back to the start the page says so, and "Остаться" keeps them', { timeout: 60000 }, async (t) => {
  // The warning shows a second after the last press.
  const page = await recordedPage(t, 'normal.txt', '?return=21');
  await page.mouse.click(640, 760);
  await waitForScreen(page, 'done', 30000);
  const doneAt = Date.now();
  await page.waitForSelector('.return-warning', { timeout: 3000 });
  const warnedAt = Date.now();
  assert.ok(warnedAt - doneAt < 2000, `warned ${warnedAt - doneAt} ms after the results`);
  assert.equal((await page.textContent('.return-warning')).trim(), 'Через 20 с экран вернётся к началу.');
  assert.equal((await page.textContent('.stay-button')).trim(), 'Остаться');
  await expectFits(page, 'results with the warning');
  await screenshot(page, 'access-return-warning-1280x800');
  await expectAccessible(page, 'results with the warning');
  // The seconds count down on the screen; the screen reader hears the warning once.
  await page.waitForFunction(() => document.querySelector('.return-warning').textContent.includes('Через 18 с'), null, { timeout: 4000 });
  const warnings = (await announcements(page)).filter((a) => a.includes('экран вернётся'));
  assert.deepEqual(warnings, ['Тест окончен Через 20 с экран вернётся к началу.']);

  await page.click('.stay-button');
  const stayedAt = Date.now();
  await page.waitForSelector('.return-warning', { state: 'detached', timeout: 1000 });
  assert.equal((await announcements(page)).at(-1), 'Тест окончен Результаты остаются на экране.');
  // The quiet period starts again: the warning comes back a second later, the results stay.
  await page.waitForSelector('.return-warning', { timeout: 3000 });
  assert.ok(Date.now() - stayedAt >= 900, `warned again ${Date.now() - stayedAt} ms after "Остаться"`);
  assert.equal((await page.textContent('.return-warning')).trim(), 'Через 20 с экран вернётся к началу.');
  assert.equal(await page.$$eval('.results', (e) => e.length), 1);
});

// The heart's scales and the dots' opacities over a second and a half of the test, and whether the
// trace was drawn meanwhile.
async function motionDuringTest(t, reducedMotion) {
  const { page } = await pageAtInstruction(t, holder.browser, 'longest.txt', SIZE);
  await page.emulateMedia({ reducedMotion });
  await page.mouse.click(640, 760);
  await waitForScreen(page, 'processing');
  await page.waitForFunction(() => Number(document.querySelector('.count').textContent) >= 2, null, { timeout: 15000 });
  return page.evaluate(async () => {
    const canvas = document.querySelector('.chart canvas');
    const print = () => {
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let sum = 0;
      for (let i = 0; i < data.length; i += 4) sum = (sum * 31 + data[i + 1]) % 1000000007;
      return sum;
    };
    const before = print();
    const count = () => Number(document.querySelector('.count').textContent);
    const counted = count();
    const heart = new Set();
    const dots = new Set();
    const until = performance.now() + 1500;
    while (performance.now() < until) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      heart.add(document.querySelector('.heart-beat').style.transform);
      for (const dot of document.querySelectorAll('.status .dots i')) dots.add(getComputedStyle(dot).opacity);
    }
    return { heart: [...heart], dots: [...dots], traceDrawn: print() !== before, beats: count() - counted };
  });
}

test('with reduced motion asked for, the heart and the dots stand still and the trace still draws', { timeout: 60000 }, async (t) => {
  const still = await motionDuringTest(t, 'reduce');
  assert.ok(still.beats >= 3, `${still.beats} beats meanwhile`);
  assert.deepEqual({ ...still, traceDrawn: true, beats: 0 }, { heart: [''], dots: ['1'], traceDrawn: true, beats: 0 });
  assert.ok(still.traceDrawn, 'the trace is drawn');
  const moving = await motionDuringTest(t, 'no-preference');
  assert.ok(moving.heart.length > 1 && moving.dots.length > 1, `without the wish they move: ${JSON.stringify(moving)}`);
});
