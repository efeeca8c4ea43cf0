// What the status card's live region says beside its title and sub-title, for a screen reader: the
// hands hint, the intervals counted (only every few intervals, never at each beat), the results as
// they arrive, and the warning before the done screen goes back to the start. Tested in ../tests.
import { t } from './language.js';
import { fill } from './phrase.js';
import { hasAnalysis, resultNotice, resultText } from './results.js';

// The intervals are announced in steps of this many, so that a screen reader is not kept busy.
export const ANNOUNCE_EVERY = 25;

// The last whole step of intervals reached (25, 50, ...) while the test runs, or 0 for none to tell:
// before the first step and at the target, when the results follow at once.
export function intervalStep(count, target, every = ANNOUNCE_EVERY) {
  const step = Math.floor(count / every) * every;
  return step > 0 && step < target ? step : 0;
}

// The text for the page's state: { screen, count, target, handsOff, result, returnWarning } where
// returnWarning is null, { seconds } while the done screen warns it will go back to the start, or
// { stayed: true } once someone has kept it.
export function announcement({ screen, count = 0, target = 0, handsOff = false, result = null, returnWarning = null }) {
  switch (screen) {
    case 'idle':
      return t('Положите обе руки на электроды');
    case 'processing': {
      if (handsOff) return t('Держите руки на электродах');
      const step = intervalStep(count, target);
      return step ? fill(t('Интервалов: {count} из {target}'), { count: step, target }) : '';
    }
    case 'done':
      if (returnWarning && returnWarning.seconds) return fill(t('Через {seconds} с экран вернётся к началу.'), returnWarning);
      if (returnWarning && returnWarning.stayed) return t('Результаты остаются на экране.');
      if (!hasAnalysis(result)) return t(resultNotice(result));
      return fill(t('Результаты готовы. Пульс: {pulse}.'), { pulse: resultText(result.pulse) });
    default:
      return '';
  }
}
