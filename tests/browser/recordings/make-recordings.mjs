// Writes the recorded message files that the browser tests replay through the service's emulation
// mode (one message per line, replayed one line per 100 ms). The files are committed; this script
// documents how they were made and remakes them identically (seeded noise, fixed formatting).
//
//   normal.txt   a measurement: live ECG and beats, the start notice, beats counted, full results
//   too-few.txt  a measurement that ends with too few intervals: results carry only the notice
//   sweep.txt    four ECG blocks of 500, 500, 500 and 200 values: the fourth restarts the sweep; between
//                them messages of a kind the page ignores, so each state of the trace lasts a while
//   silent.txt   no message at all: the device opens and never delivers
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));
const fmt = (v) => v.toFixed(2);

// Small deterministic generator (mulberry32) for noise and beat-to-beat variation.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SAMPLE_RATE = 960; // device samples per second
const THIN = 4; // every fourth sample goes into an ECG block
const SAMPLES_PER_LINE = 96; // 100 ms of device samples per replayed line

// One synthetic heart cycle: P, Q, R, S and T waves as Gaussians around the R peak (t in ms from R).
function beatShape(t) {
  const g = (mu, sigma, amp) => amp * Math.exp(-((t - mu) ** 2) / (2 * sigma * sigma));
  return g(-170, 22, 70) + g(-28, 7, -90) + g(0, 9, 640) + g(26, 8, -170) + g(240, 45, 150);
}

// Builds the message lines of a measurement; `plan` says when the start notice and the results go.
function measurement({ seed, lines, startAfterLine, results, meanRR = 800, spread = 45 }) {
  const rnd = random(seed);
  const out = [];
  // R peak times in ms, from the first beat at 350 ms.
  const peaks = [];
  for (let t = 350; t < ((lines + 2) * SAMPLES_PER_LINE * 1000) / SAMPLE_RATE; ) {
    peaks.push(t);
    t += Math.round(meanRR + (rnd() - 0.5) * 2 * spread);
  }
  let baseline = 0;
  let nextPeak = 0;
  for (let line = 0; line < lines; line++) {
    const c0 = line * SAMPLES_PER_LINE;
    const values = [];
    for (let c = c0; c < c0 + SAMPLES_PER_LINE; c += THIN) {
      const ms = (c * 1000) / SAMPLE_RATE;
      baseline = 0.995 * baseline + (rnd() - 0.5) * 6;
      let v = baseline + (rnd() - 0.5) * 14;
      for (const p of peaks) if (Math.abs(ms - p) < 400) v += beatShape(ms - p);
      values.push(fmt(v));
    }
    out.push(`{"what":"ecg","ecgpos":${fmt((c0 * 1000) / SAMPLE_RATE)},"ecg":[${values.join(',')}]}`);

    // Beats whose R peak lies in this line's samples, reported after the block as the library does.
    const endMs = ((c0 + SAMPLES_PER_LINE) * 1000) / SAMPLE_RATE;
    const beats = [];
    while (nextPeak < peaks.length && peaks[nextPeak] < endMs) {
      if (nextPeak > 0) beats.push(nextPeak);
      nextPeak++;
    }
    if (beats.length) {
      const rr = beats.map((i) => fmt(peaks[i] - peaks[i - 1]));
      const rv = beats.map(() => fmt(600 + rnd() * 80));
      const rt = beats.map((i) => fmt(peaks[i]));
      out.push(`{"what":"rr","rr":[${rr.join(',')}],"rv":[${rv.join(',')}],"rt":[${rt.join(',')}]}`);
    }
    if (line === startAfterLine) out.push('{"what":"info","info":"start"}');
  }
  out.push(results);
  return out.join('\n') + '\n';
}

const FULL_RESULTS =
  '{"what":"results","pulse":75,"pulsef":74.812973,"pars":2,' +
  '"pars_text":"Состояние оптимального рабочего напряжения","fs_index":13,' +
  '"fs_text":"Нормокардия при среднем уровне вариативности. Сбалансированное влияние^nсимпатического и парасимпатического отделов ВНС, центрального и автономного^nконтуров регуляции. Состояние нормы с незначительным повышением напряжения^nрегуляторных систем."}';

const TOO_FEW_RESULTS =
  '{"what":"results","info":"Количество RR-интервалов слишком мало для обработки..."}';

writeFileSync(
  here('normal.txt'),
  measurement({ seed: 7, lines: 110, startAfterLine: 28, results: FULL_RESULTS }),
);
writeFileSync(
  here('too-few.txt'),
  measurement({ seed: 11, lines: 50, startAfterLine: 28, results: TOO_FEW_RESULTS, meanRR: 1500 }),
);

// Sweep: block k carries values k*100 + (i mod 7), so every block is recognisable on the chart.
const block = (k, n) =>
  `{"what":"ecg","ecgpos":0.00,"ecg":[${Array.from({ length: n }, (_, i) => fmt(k * 100 + (i % 7))).join(',')}]}`;
const pause = Array(6).fill('{"what":"idle"}');
writeFileSync(
  here('sweep.txt'),
  [block(1, 500), ...pause, block(2, 500), ...pause, block(3, 500), ...pause, block(4, 200)].join('\n') + '\n',
);

writeFileSync(here('silent.txt'), '\n  \n');
console.log('written: normal.txt too-few.txt sweep.txt silent.txt');
