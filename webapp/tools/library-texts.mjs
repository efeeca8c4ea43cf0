// The texts the measurement library can send to the page, read from its C++ sources: the PARS state
// texts (the string literals of PARSStateText), the functional-state verdicts (the FS_2 grid, the
// one the results carry) and the notice of results with too few intervals. Each text exactly as
// sent, "^n" marks and all. The page's tests use it to check that each has an English entry; every
// reader fails loudly when the sources no longer look as it expects.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const CORE = join(dirname(fileURLToPath(import.meta.url)), '../../library/core');
const read = (path) => readFileSync(join(CORE, path), 'utf8');

const LITERAL = /"((?:[^"\\\n]|\\.)*)"/g;

// The value of adjacent C++ string literals, as the compiler joins them (simple escapes only).
function joinedLiterals(code) {
  return [...code.matchAll(LITERAL)].map((m) => JSON.parse(`"${m[1]}"`)).join('');
}

const withoutComments = (code) => code.replace(/\/\/[^\n]*/g, '').replace(/\/\*[\s\S]*?\*\//g, '');

function between(source, start, end, what) {
  const from = source.indexOf(start);
  const to = from < 0 ? -1 : source.indexOf(end, from + start.length);
  if (from < 0 || to < 0) throw new Error(`${what} not found in the library's sources`);
  return source.slice(from + start.length, to);
}

// The state texts, one per return statement of PARSStateText.
export function parsStateTexts() {
  const body = withoutComments(between(read('src/texts.cpp'), 'const char* PARSStateText(int pars) {', '\n}\n', 'PARSStateText'));
  const returns = body.split(/\breturn\b/).slice(1).map((statement) => statement.slice(0, statement.indexOf(';')));
  const texts = returns.map(joinedLiterals);
  if (texts.length === 0 || texts.some((text) => text === '')) throw new Error('PARSStateText: a return without a text');
  return texts;
}

// The verdicts in grid order, as many as FS_2 is declared to hold.
export function functionalStateTexts() {
  const source = read('src/texts_fs2.cpp');
  const size = source.match(/FS_2\[(\d+)\]\s*=/);
  if (!size) throw new Error('FS_2 not found in the library\'s sources');
  const body = withoutComments(between(source, size[0], '};', 'FS_2'));
  // Entries end at the commas between literals (a comma inside a literal is part of its text).
  const entries = [];
  let current = '';
  let last = 0;
  for (const m of body.matchAll(LITERAL)) {
    if (body.slice(last, m.index).includes(',')) {
      entries.push(current);
      current = '';
    }
    current += JSON.parse(`"${m[1]}"`);
    last = m.index + m[0].length;
  }
  if (current) entries.push(current);
  return { declared: Number(size[1]), texts: entries };
}

// The notice of results with too few intervals (the "info" member the library sends in their place).
export function tooFewIntervalsNotice() {
  const code = between(read('include/cardilo/core/analysis.h'), 'kTooFewIntervalsMembers =', ';', 'kTooFewIntervalsMembers');
  const members = joinedLiterals(code);
  return JSON.parse(`{${members.replace(/^,/, '')}}`).info;
}
