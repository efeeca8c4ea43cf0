// What the status card's live region says beside the title, screen by screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { announcement, intervalStep } from '../src/announcements.js';
import { setLanguage } from '../src/language.js';

test('the intervals are told in steps of 25, never at each beat, nor at the target', () => {
  const cases = [
    [0, 150, 0], [1, 150, 0], [24, 150, 0], [25, 150, 25], [26, 150, 25], [49, 150, 25], [50, 150, 50],
    [149, 150, 125], [150, 150, 0], [160, 150, 0], [25, 25, 0], [NaN, 150, 0],
  ];
  for (const [count, target, step] of cases) assert.equal(intervalStep(count, target), step, `${count} of ${target}`);
  // Between two steps the text stays the same, so the region does not change at each beat.
  const texts = new Set();
  for (let count = 0; count < 150; count++) texts.add(announcement({ screen: 'processing', count, target: 150 }));
  assert.deepEqual([...texts], ['', 'Интервалов: 25 из 150', 'Интервалов: 50 из 150', 'Интервалов: 75 из 150', 'Интервалов: 100 из 150', 'Интервалов: 125 из 150']);
});

test('each screen\'s announcement', () => {
  const analysed = { what: 'results', pulse: 52, pulsef: 52.37, pars: 3 };
  const tooFew = { what: 'results', info: 'Недостаточно^nинтервалов' };
  const cases = [
    [{ screen: 'connecting' }, ''],
    [{ screen: 'connectError' }, ''],
    [{ screen: 'connected', count: 0, target: 150 }, ''],
    [{ screen: 'idle' }, 'Положите обе руки на электроды'],
    [{ screen: 'processing', count: 3, target: 150 }, ''],
    [{ screen: 'processing', count: 30, target: 150, handsOff: true }, 'Держите руки на электродах'],
    [{ screen: 'done', result: analysed }, 'Результаты готовы. Пульс: 52.'],
    [{ screen: 'done', result: tooFew }, 'Недостаточно интервалов'],
    [{ screen: 'done', result: analysed, returnWarning: { seconds: 20 } }, 'Через 20 с экран вернётся к началу.'],
    [{ screen: 'done', result: analysed, returnWarning: { seconds: 5 } }, 'Через 5 с экран вернётся к началу.'],
    [{ screen: 'done', result: analysed, returnWarning: { stayed: true } }, 'Результаты остаются на экране.'],
  ];
  for (const [state, text] of cases) assert.equal(announcement(state), text, JSON.stringify(state));
});

test('in English the announcements are English, numbers and all', () => {
  setLanguage('en');
  try {
    assert.equal(announcement({ screen: 'processing', count: 51, target: 150 }), 'Intervals: 50 of 150');
    assert.equal(announcement({ screen: 'done', result: { pulse: 75 } }), 'Results are ready. Pulse: 75.');
    assert.equal(announcement({ screen: 'done', result: { pulse: 75 }, returnWarning: { seconds: 20 } }), 'The screen returns to the start in 20 s.');
  } finally {
    setLanguage('ru');
  }
});
