// The instruction with nobody at the electrodes: after a while without a beat the page stops drawing,
// shows a still hint and has the service pause the stream's ECG blocks; a beat, a touch or the
// hardware button brings the live trace back, and the stream stays open all the while, so a lost
// device still shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Service, recording, portTaken } from './lib/service.mjs';
import { openPage, waitForScreen, startRequests } from './lib/browser.mjs';
import { startButtonService, BUTTON_PORT } from './lib/button-service.mjs';
import { useBrowser } from './lib/kiosk.mjs';

const holder = useBrowser();

// What moves on the page: animation frames asked for, stream messages and ECG blocks received, the
// trace's points, a fingerprint of its canvas, the heart's scale and the counter.
async function motion(page) {
  return page.evaluate(() => {
    const trace = document.querySelector('.chart').__vue__;
    const canvas = document.querySelector('.chart canvas');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let print = 0;
    for (let i = 0; i < data.length; i += 4) print = (print * 31 + data[i + 1] + 7 * data[i + 3]) % 1000000007;
    return {
      frames: window.framesAsked,
      messages: window.streamMessages,
      ecg: window.ecgMessages,
      points: trace.ecgData[0].length + trace.ecgData[0][0] * 1e6,
      canvas: print,
      heart: document.querySelector('.heart-beat').style.transform,
      count: document.querySelector('.count').textContent.trim(),
    };
  });
}

test('no beat for the idle period: the instruction stands still with a hint and no ECG block comes; a beat, a touch or the button wake it', { timeout: 90000 }, async (t) => {
  const button = (await portTaken(BUTTON_PORT)) ? null : await startButtonService();
  if (button) t.after(() => button.stop());
  // Beats for three seconds, none for twelve, beats for three, then none.
  const service = await Service.start({ emulate: recording('idle.txt') });
  t.after(() => service.stop());
  const { page, context, requests } = await openPage(holder.browser, { width: 1280, height: 800, hasTouch: true });
  const pauses = () =>
    requests.filter((r) => r.method === 'POST' && r.url === `${service.origin}/api/v1/cardilo/ecg-pause`).map((r) => JSON.parse(r.body));
  // The request log fills from the browser's events, which may reach the test after the screen it
  // watches has changed (seen on a loaded machine): the pauses once `count` of them are logged.
  const pausesWhenLogged = async (count) => {
    for (const until = Date.now() + 2000; pauses().length < count && Date.now() < until; ) await page.waitForTimeout(20);
    return pauses();
  };
  t.after(() => context.close());
  await page.addInitScript(() => {
    window.framesAsked = 0;
    const ask = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (fn) => {
      window.framesAsked += 1;
      return ask(fn);
    };
    window.streamMessages = 0;
    window.ecgMessages = 0;
    window.streams = [];
    const Native = window.EventSource;
    window.EventSource = class extends Native {
      constructor(...args) {
        super(...args);
        window.streams.push(this);
        this.addEventListener('message', (e) => {
          window.streamMessages += 1;
          if (e.data.startsWith('{"what":"ecg"')) window.ecgMessages += 1;
        });
      }
    };
    // Beats as the page shows them (the heart's class flips at each "rr" message), and the screens.
    window.beats = [];
    window.screens = [];
    addEventListener('DOMContentLoaded', () => {
      const root = () => document.querySelector('[data-screen]');
      const watch = () => {
        if (!root() || !document.querySelector('.heart')) return setTimeout(watch, 20);
        new MutationObserver(() => window.beats.push(performance.now())).observe(document.querySelector('.heart'), { attributes: true });
        new MutationObserver(() => window.screens.push([performance.now(), root().dataset.screen])).observe(root(), { attributes: true });
      };
      watch();
    });
  });
  await page.goto(`${service.origin}/?idle=2`);
  await waitForScreen(page, 'connected');

  // Two seconds after the last beat the page idles.
  await waitForScreen(page, 'idle', 10000);
  const { beats, screens } = await page.evaluate(() => ({ beats: window.beats, screens: window.screens }));
  const [idleAt] = screens.find(([, s]) => s === 'idle');
  const lastBeat = Math.max(...beats.filter((b) => b < idleAt));
  assert.ok(idleAt - lastBeat >= 1950 && idleAt - lastBeat < 3000, `idle ${Math.round(idleAt - lastBeat)} ms after the last beat`);
  assert.equal((await page.textContent('.hands-hint.idle-hint')).trim(), 'Положите обе руки на электроды');
  assert.equal((await page.textContent('.status-title')).trim(), 'Инструкция');
  // The page asks its own service to leave the ECG blocks out of its stream.
  assert.deepEqual(await pausesWhenLogged(1), [{ paused: true }]);
  await page.waitForTimeout(500);

  // Nothing is drawn and no block comes while the stream stays open: no frame, the trace and the
  // heart as they were.
  const still = await motion(page);
  await page.waitForTimeout(2000);
  const later = await motion(page);
  assert.deepEqual(later, still, 'nothing moves on the idle screen, and no ECG block arrives');
  assert.equal(await page.evaluate(() => window.streams.at(-1).readyState), 1, 'the stream is open');
  assert.equal(still.heart, '');
  assert.equal(still.count, '0');

  // The first beat brings the live trace back at once.
  await waitForScreen(page, 'connected', 15000);
  const woken = await page.evaluate(() => ({ beats: window.beats, screens: window.screens }));
  const [wokenAt] = woken.screens.findLast(([, s]) => s === 'connected');
  const beat = Math.min(...woken.beats.filter((b) => b > idleAt));
  assert.ok(Math.abs(wokenAt - beat) < 100, `live ${Math.round(wokenAt - beat)} ms after the beat`);
  assert.equal(await page.$$eval('.hands-hint', (e) => e.length), 0, 'the hint is gone');
  const live = await motion(page);
  await page.waitForTimeout(600);
  const moved = await motion(page);
  assert.ok(moved.frames > live.frames && moved.points !== live.points && moved.canvas !== live.canvas, 'the trace is drawn again');
  assert.ok(moved.ecg > live.ecg, 'the beat ended the pause in the service');
  assert.equal(pauses().length, 1, 'a beat needs no request');

  // Idle again after the beats end: a touch wakes the trace, ends the pause and starts nothing.
  await waitForScreen(page, 'idle', 10000);
  assert.deepEqual(await pausesWhenLogged(2), [{ paused: true }, { paused: true }]);
  const pressedAt = Date.now();
  await page.touchscreen.tap(640, 700);
  await waitForScreen(page, 'connected', 1000);
  assert.ok(Date.now() - pressedAt < 500, `live ${Date.now() - pressedAt} ms after the touch`);
  assert.deepEqual((await pausesWhenLogged(3)).at(-1), { paused: false });
  const pressed = await motion(page);
  await page.waitForTimeout(600);
  const drawn = await motion(page);
  assert.notEqual(drawn.points, pressed.points, 'the trace is drawn again');
  assert.ok(drawn.ecg > pressed.ecg, 'the blocks come again');

  // The same for the hardware button, whose next press starts the test.
  if (button) {
    await waitForScreen(page, 'idle', 5000);
    button.press();
    await waitForScreen(page, 'connected', 1000);
    await page.waitForTimeout(300);
    assert.equal(startRequests(requests, service.origin).length, 0, 'waking started nothing');
  }

  // The stream stays open while idle: the device lost there shows the error screen.
  await waitForScreen(page, 'idle', 5000);
  assert.equal(startRequests(requests, service.origin).length, 0, 'nothing was started');
  await service.stop();
  await waitForScreen(page, 'connectError', 5000);
});
