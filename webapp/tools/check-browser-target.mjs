// Checks that the built bundle runs in the oldest browsers the kiosk page supports (OLDEST below):
// its syntax must parse as ES2020, and it must not call built-ins that those browsers lack. The build
// lowers syntax for that target; built-ins are not polyfilled, so a library update that starts using
// one fails here instead of leaving a blank page on an older kiosk.
//
//   node tools/check-browser-target.mjs [dist folder]      (default ../cardilo/ui/dist)
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parse } from 'acorn';

// Kept in step with build.target in vite.config.js.
export const OLDEST = ['chrome87', 'edge88', 'firefox78', 'safari14'];
const ECMA_VERSION = 2020;

// Built-ins that came after those browsers, with the first Chrome that has them. A member is matched
// by name wherever it is read (obj.at(...)), a global wherever it is named.
// Names that are common as plain properties (timeout, any) count only on their owner.
const NEWER_MEMBERS = new Map(Object.entries({
  at: 92, hasOwn: 93, findLast: 97, findLastIndex: 97, toSorted: 110, toReversed: 110, toSpliced: 110,
  groupBy: 117, withResolvers: 119, isWellFormed: 111, toWellFormed: 111, fromAsync: 121,
  'AbortSignal.timeout': 103, 'AbortSignal.any': 116, union: 122, intersection: 122, symmetricDifference: 122,
}));
const NEWER_GLOBALS = new Map(Object.entries({ structuredClone: 98, Iterator: 122 }));

// Visits every node; a visitor that returns false has handled the node's children itself.
function walk(node, visit) {
  if (!node || typeof node.type !== 'string') return;
  if (visit(node) === false) return;
  for (const key of Object.keys(node)) {
    const value = node[key];
    if (Array.isArray(value)) for (const child of value) walk(child, visit);
    else if (value && typeof value.type === 'string') walk(value, visit);
  }
}

export function checkSource(source, name) {
  const problems = [];
  let ast;
  try {
    ast = parse(source, { ecmaVersion: ECMA_VERSION, sourceType: 'module', locations: true });
  } catch (e) {
    return [`${name}: syntax newer than ES${ECMA_VERSION}: ${e.message}`];
  }
  const where = (node) => `${name}:${node.loc.start.line}:${node.loc.start.column}`;
  walk(ast, function visit(node) {
    if (node.type === 'MemberExpression' && !node.computed && node.property.type === 'Identifier') {
      const member = node.property.name;
      const owned = node.object.type === 'Identifier' ? `${node.object.name}.${member}` : '';
      const version = NEWER_MEMBERS.get(owned) ?? NEWER_MEMBERS.get(member);
      if (version) problems.push(`${where(node)}: ${owned || '.' + member} needs Chrome ${version}`);
      // The property name is not a global: only the object goes on.
      walk(node.object, visit);
      return false;
    }
    visitGlobal(node);
    return true;
  });
  function visitGlobal(node) {
    if (node.type === 'Identifier' && NEWER_GLOBALS.has(node.name)) {
      problems.push(`${where(node)}: ${node.name} needs Chrome ${NEWER_GLOBALS.get(node.name)}`);
    }
  }
  return problems;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dist = process.argv[2] ?? fileURLToPath(new URL('../../cardilo/ui/dist', import.meta.url));
  const folder = join(dist, 'js');
  const scripts = readdirSync(folder).filter((f) => f.endsWith('.js'));
  const problems = scripts.flatMap((f) => checkSource(readFileSync(join(folder, f), 'utf8'), `js/${f}`));
  if (scripts.length === 0) problems.push(`no scripts in ${folder}`);
  if (problems.length) {
    console.error(`The bundle needs more than the oldest supported browsers (${OLDEST.join(', ')}):`);
    for (const p of problems) console.error(`  ${p}`);
    process.exit(1);
  }
  console.log(`bundle fits the oldest supported browsers (${OLDEST.join(', ')}): ${scripts.join(', ')}`);
}
