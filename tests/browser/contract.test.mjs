// The machine-readable API in docs/ against the real program: the OpenAPI file is valid OpenAPI 3.1,
// the message schemas are valid JSON Schema 2020-12, and what the service really sends fits them:
// the demo measurement, the stream of a real measurement (measurement library and simulated
// device), the error event, and the JSON answers of the routes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import Ajv2020 from 'ajv/dist/2020.js';
import YAML from 'yaml';
import { Validator } from '@seriousme/openapi-schema-validator';
import { Service, repoRoot } from './lib/service.mjs';
import { library, simulatorProgram, startSimulator } from './lib/device.mjs';
import { readEvents } from './lib/event-stream.mjs';
import { scratchFolder } from './lib/scratch.mjs';

const docs = join(repoRoot, 'docs');
const schemaFiles = readdirSync(join(docs, 'schema')).filter((f) => f.endsWith('.json'));
const schemas = Object.fromEntries(schemaFiles.map((f) => [f, JSON.parse(readFileSync(join(docs, 'schema', f), 'utf8'))]));
const openapiText = readFileSync(join(docs, 'openapi.yaml'), 'utf8');
const openapi = YAML.parse(openapiText);

// Every schema compiled against the 2020-12 meta-schema (ajv refuses an invalid one); strict mode
// also refuses unknown keywords, so a misspelt keyword cannot silently allow everything.
const ajv = new Ajv2020({ strict: true, allErrors: true });
for (const schema of Object.values(schemas)) ajv.addSchema(schema);
const validate = Object.fromEntries(schemaFiles.map((f) => [f, ajv.getSchema(schemas[f].$id)]));

function assertValid(file, value, where) {
  const ok = validate[file](value);
  assert.ok(ok, `${where}: ${JSON.stringify(value).slice(0, 200)}\n${ajv.errorsText(validate[file].errors)}`);
}

// A component schema of the OpenAPI file, for the JSON answers of the routes.
function componentValidator(name) {
  const schema = structuredClone(openapi.components.schemas[name]);
  const resolve = (node) => {
    if (node && typeof node === 'object') {
      if (typeof node.$ref === 'string' && node.$ref.startsWith('schema/')) node.$ref = schemas[node.$ref.slice(7)].$id;
      Object.values(node).forEach(resolve);
    }
  };
  resolve(schema);
  return ajv.compile({ $schema: 'https://json-schema.org/draft/2020-12/schema', ...schema });
}

test('docs/openapi.yaml is valid OpenAPI 3.1 and its file references resolve', async () => {
  const validator = new Validator();
  // The schema files are registered under the references the documents use ("schema/x.json" from
  // the OpenAPI file, "x.json" between schemas): this validator resolves references by their text.
  for (const [file, schema] of Object.entries(schemas)) {
    await validator.addSpecRef(structuredClone(schema), `schema/${file}`);
    await validator.addSpecRef(structuredClone(schema), file);
  }
  const result = await validator.validate(structuredClone(openapi));
  assert.deepEqual(result, { valid: true }, JSON.stringify(result.errors, null, 2));
  assert.equal(validator.version, '3.1');

  const external = [...openapiText.matchAll(/\$ref: '?(schema\/[^'\s]+)/g)].map((m) => m[1]);
  assert.ok(external.length >= 3);
  for (const ref of external) assert.ok(existsSync(join(docs, ref)), `${ref} does not exist`);
});

test('the route check of the C++ tests reads the same operations as a YAML parser', () => {
  // cardilo_docs_test reads the paths block line by line (the file keeps block style); both must agree.
  const byLines = [];
  let inPaths = false;
  let path = null;
  for (const line of openapiText.split('\n')) {
    if (/^[^ #]/.test(line)) inPaths = line.startsWith('paths:');
    if (!inPaths) continue;
    let m;
    if ((m = line.match(/^ {2}(\/[^:\s]*):\s*$/))) path = m[1];
    else if ((m = line.match(/^ {4}(get|put|post|delete|options|head|patch|trace):/)) && path) byLines.push(`${m[1]} ${path}`);
  }
  const methods = new Set(['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace']);
  const parsed = Object.entries(openapi.paths).flatMap(([p, item]) =>
    Object.keys(item)
      .filter((k) => methods.has(k))
      .map((k) => `${k} ${p}`),
  );
  assert.deepEqual(byLines.sort(), parsed.sort());
});

test('the schemas accept every line of the demo measurement, the documented examples and the recorded details, and refuse wrong ones', () => {
  const lines = readFileSync(join(docs, 'demo/measurement.jsonl'), 'utf8').split('\n').filter((l) => l.trim());
  assert.ok(lines.length > 100);
  lines.forEach((line, i) => assertValid('message.json', JSON.parse(line), `demo line ${i + 1}`));

  const good = [
    '{"what":"results","info":"Количество RR-интервалов слишком мало для обработки..."}',
    '{"what":"details","received":12,"accepted":10,"rrnn":800,"sdnn":0,"hr":75,"mxdmn":0,"cv":0,"mo":825,"amo":100,"si":null,"vlf":0,"lf":0,"hf":0,"lfnu":null,"lf_hf":null,"criteria":[2,0,0,0,0],"rmssd":0,"pnn50":0,"sd1":0,"sd2":0,"pairs":9,"removed":[10,11],"rr":[800,800,800,800,800,800,800,800,800,800,800,2000],"histogram":{"from":350,"width":50,"counts":[0,0,0,0,0,0,0,0,0,10,0,0,0,0,0,0,0,0,0,0]},"sync_errors":null}',
    // From the library: every accepted interval isolated between removed ones, no successive difference.
    '{"what":"details","received":41,"accepted":10,"rrnn":802.5,"sdnn":15.138252,"hr":74.76636,"mxdmn":45,"cv":1.8863866,"mo":825,"amo":60.000004,"si":808.0809,"vlf":0,"lf":95.33235,"hf":4.6676493,"lfnu":95.33235,"lf_hf":20.42406,"criteria":[1,2,1,1,0],"rmssd":null,"pnn50":null,"sd1":null,"sd2":null,"pairs":0,"removed":[0,1,3,4,5,7,8,9,11,12,13,15,16,17,19,20,21,23,24,25,27,28,29,31,32,33,35,36,37,39,40],"rr":[2000,800,780,820,2000,800,785,820,2000,800,790,820,2000,800,795,820,2000,800,800,820,2000,800,805,820,2000,800,810,820,2000,800,815,820,2000,800,820,820,2000,800,825,820,2000],"histogram":{"from":350,"width":50,"counts":[0,0,0,0,0,0,0,0,4,6,0,0,0,0,0,0,0,0,0,0]},"sync_errors":12}',
  ];
  // The messages API.md shows, each on an indented line of its own.
  const documented = readFileSync(join(docs, 'API.md'), 'utf8').split('\n').filter((l) => l.startsWith('    {"what":'));
  assert.ok(documented.some((l) => l.includes('"what":"details"')), 'API.md shows a details message');
  // The details of the recordings that the page's tests replay.
  const recorded = ['normal.txt', 'longest.txt', 'noisy.txt'].flatMap((file) =>
    readFileSync(join(repoRoot, 'tests/browser/recordings', file), 'utf8').split('\n').filter((l) => l.startsWith('{"what":"details"')),
  );
  assert.equal(recorded.length, 3);
  for (const text of [...good, ...documented, ...recorded]) assertValid('message.json', JSON.parse(text), text.slice(0, 40));
  for (const error of ['device already open', "can't open device", 'device driver not available', 'unknown error', 'device lost'])
    assertValid('error-event.json', { error }, error);

  const bad = [
    { what: 'info', info: 'stop' },
    { what: 'ecg', ecgpos: 0, ecg: [] },
    { what: 'rr', rr: [2000], rv: [1], rt: [1] },
    { what: 'rr', rr: [812.5], rv: [1], rt: [1] },
    { what: 'results', pulse: 75, pulsef: 74.9, pars: 1, pars_text: 'x', fs_index: 26, fs_text: 'x' },
    { what: 'results', pulse: 75 },
    { what: 'results', info: 'другой текст' },
    { what: 'details', received: 1 },
    // The form before the members for the recording's quality.
    JSON.parse('{"what":"details","received":150,"accepted":148,"rrnn":812.5,"sdnn":41.27,"hr":73.85,"mxdmn":190,"cv":5.079,"mo":825,"amo":38.51,"si":124.2,"vlf":21.35,"lf":40.12,"hf":38.53,"lfnu":51.01,"lf_hf":1.041,"criteria":[0,1,0,0,1],"rmssd":35.62,"pnn50":14.77,"sd1":25.27,"sd2":52.54}'),
    { what: 'unknown' },
    { what: 'ecg', ecgpos: 0, ecg: [1], extra: 1 },
  ];
  for (const message of bad) assert.equal(validate['message.json'](message), false, JSON.stringify(message));
  assert.equal(validate['error-event.json']({ error: 5 }), false);
});

test('a real measurement: every event of the stream fits the schemas, and so do the answers', { timeout: 120000 }, async (t) => {
  if (!library || !simulatorProgram) return t.skip('the measurement library or the simulator is not built');
  // Six times real time: 100 beats at 75 per minute take about 14 s.
  const simulator = await startSimulator(scratchFolder('cardilo-simulator-'), ['--speed', '6', '--hr', '75', '--hrv', '40', '--seed', '7']);
  t.after(() => simulator.stop());
  const service = await Service.start({ library, env: { CARDILO_SERIAL_GLOB: simulator.glob } });
  t.after(() => service.stop());
  const api = `${service.origin}/api/v1/cardilo`;

  const json = async (answer, component) => {
    assert.equal(answer.headers.get('access-control-allow-origin'), '*');
    assert.equal(answer.headers.get('content-type'), 'application/json; charset=UTF-8');
    const body = await answer.json();
    const check = componentValidator(component);
    assert.ok(check(body), `${component}: ${JSON.stringify(body)} ${ajv.errorsText(check.errors)}`);
  };
  await json(await fetch(`${api}/status`), 'Status');
  await json(await fetch(`${api}/version`), 'Version');
  const badBody = await fetch(`${api}/mode`, { method: 'POST', body: '{"mode":1.5}' });
  assert.equal(badBody.status, 400);
  await json(badBody, 'Error');

  const stream = await readEvents(api);
  t.after(() => stream.close());
  await stream.next(); // the first message: the device is open for this stream
  assert.equal(stream.headers.get('content-type'), 'text/event-stream');

  // A second stream meanwhile gets the error event, whose data fits its schema, and ends.
  const second = await readEvents(api);
  const refused = await second.next();
  assert.deepEqual(refused.type, 'error');
  assertValid('error-event.json', JSON.parse(refused.data), 'error event');
  assert.equal(await second.next(), null, 'the refused stream ends after its error event');
  const probe = await fetch(`${api}/open-device`);
  assert.equal(probe.status, 200);
  await json(probe, 'Error');

  assert.equal((await fetch(`${api}/mode`, { method: 'POST', body: '{"mode":1,"count":100,"duration":60}' })).status, 204);
  assert.equal((await fetch(api, { method: 'POST' })).status, 204);
  const kinds = new Map();
  let results = null;
  for (;;) {
    const event = await stream.next(results ? 2000 : 60000);
    if (!event) break; // after the results (and details) the stream goes silent
    assert.equal(event.type, 'message', event.raw);
    assert.match(event.raw, /^event: message\ndata: \{[^\n]*\}\n\n\n$/);
    const message = JSON.parse(event.data);
    assertValid('message.json', message, `event ${event.index}`);
    kinds.set(message.what, (kinds.get(message.what) ?? 0) + 1);
    if (message.what === 'results') results = message;
  }
  assert.ok(results, `no results; kinds seen: ${[...kinds]}`);
  assert.ok('pulse' in results, 'analysed results');
  assert.equal(kinds.get('info'), 1);
  // Counts are not checked: a slow reader loses messages beyond the service's queue of 10.
  assert.ok(kinds.get('ecg') > 0 && kinds.get('rr') > 0, `${[...kinds]}`);
});
