// docs/client-example.js in Chromium, on a page of another origin, against the real program: it
// starts only once its stream holds the device, ignores what comes before its own start, closes
// after the details, and tells the service's error event from a broken connection.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Service, recording, repoRoot } from './lib/service.mjs';
import { launchBrowser, openPage } from './lib/browser.mjs';
import { readEvents } from './lib/event-stream.mjs';
import { scratchFolder } from './lib/scratch.mjs';

const client = join(repoRoot, 'docs/client-example.js');

let browser;
let pageServer;
let pageOrigin;
before(async () => {
  browser = await launchBrowser();
  // An empty page on an origin of its own: every API call the client makes is cross-origin.
  pageServer = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>client</title>');
  });
  await new Promise((resolve) => pageServer.listen(0, '127.0.0.1', resolve));
  pageOrigin = `http://127.0.0.1:${pageServer.address().port}`;
});
after(async () => {
  await browser?.close();
  await new Promise((resolve) => pageServer?.close(resolve));
});

async function clientPage(t) {
  const opened = await openPage(browser);
  t.after(() => opened.context.close());
  await opened.page.goto(`${pageOrigin}/`);
  await opened.page.addScriptTag({ path: client });
  return opened;
}

// Runs measure() in the page; gives { results, details, ecg, rr } or { error }.
function measureIn(page, origin) {
  return page.evaluate(async (base) => {
    const seen = { ecg: 0, rr: 0 };
    try {
      const done = await measure(base, { mode: 1, count: 100, duration: 60 }, {
        ecg: () => seen.ecg++,
        rr: () => seen.rr++,
      });
      return { ...done, ...seen };
    } catch (error) {
      return { error: error.message, ...seen };
    }
  }, origin);
}

const details =
  '{"what":"details","received":12,"accepted":10,"rrnn":800,"sdnn":0,"hr":75,"mxdmn":0,"cv":0,"mo":825,"amo":100,"si":null,"vlf":null,"lf":null,"hf":null,"lfnu":null,"lf_hf":null,"criteria":[1,2,2,2,0],"rmssd":0,"pnn50":0,"sd1":0,"sd2":0,"pairs":9,"removed":[10,11],"rr":[800,800,800,800,800,800,800,800,800,800,800,2000],"histogram":{"from":350,"width":50,"counts":[0,0,0,0,0,0,0,0,0,10,0,0,0,0,0,0,0,0,0,0]},"sync_errors":null}';

test('one measurement: start after the stream holds the device, nothing before its own start, closed after the details', { timeout: 60000 }, async (t) => {
  // Before the start: ECG, a beat and a results message an earlier stream left behind. The file's
  // last line (the details) has no line feed: it is played all the same.
  const file = join(scratchFolder('cardilo-client-'), 'measurement.txt');
  writeFileSync(
    file,
    [
      // A second of ECG: the replay does not wait for the start, the client's requests take a moment.
      ...Array.from({ length: 10 }, (_, i) => `{"what":"ecg","ecgpos":${i * 100}.00,"ecg":[1.00,2.00]}`),
      '{"what":"rr","rr":[800.00],"rv":[300.00],"rt":[100.00]}',
      '{"what":"results","pulse":70,"pulsef":70.000000,"pars":2,"pars_text":"old","fs_index":3,"fs_text":"old"}',
      '{"what":"info","info":"start"}',
      '{"what":"ecg","ecgpos":400.00,"ecg":[3.00,4.00]}',
      '{"what":"rr","rr":[810.00],"rv":[310.00],"rt":[500.00]}',
      '{"what":"future","members":"unknown"}',
      '{"what":"results","pulse":75,"pulsef":74.898888,"pars":1,"pars_text":"new","fs_index":13,"fs_text":"new"}',
      details,
    ].join('\n'),
  );
  const service = await Service.start({ emulate: file });
  t.after(() => service.stop());
  const { page, requests } = await clientPage(t);

  const outcome = await measureIn(page, service.origin);
  assert.equal(outcome.error, undefined, outcome.error);
  assert.equal(outcome.results.pars_text, 'new', 'the results before its own start are not taken');
  assert.deepEqual(outcome.details, JSON.parse(details));
  assert.deepEqual([outcome.ecg, outcome.rr], [1, 1], 'only the ECG and beats after its own start');
  assert.deepEqual(
    requests.map((r) => `${r.method} ${new URL(r.url).pathname}`),
    ['GET /api/v1/cardilo', 'POST /api/v1/cardilo/mode', 'POST /api/v1/cardilo'],
  );
  assert.ok(requests[1].at >= requests[0].at);
  // Closed: the service sees the stream leave.
  const deadline = Date.now() + 5000;
  while (!service.log().includes('context closed') && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.match(service.log(), /context closed/);
});

test("the service's error event ends the measurement with its text and no second try", { timeout: 60000 }, async (t) => {
  const service = await Service.start({ emulate: recording('normal.txt') });
  t.after(() => service.stop());
  const holder = await readEvents(`${service.origin}/api/v1/cardilo`);
  t.after(() => holder.close());
  await holder.next();
  const { page, requests } = await clientPage(t);

  const outcome = await measureIn(page, service.origin);
  assert.equal(outcome.error, 'device already open');
  await page.waitForTimeout(4000); // longer than EventSource's wait before it reconnects
  assert.deepEqual(
    requests.map((r) => `${r.method} ${new URL(r.url).pathname}`),
    ['GET /api/v1/cardilo'],
    'no start for a stream that does not hold the device, and no reconnection',
  );
});

test('a broken connection is told apart: "connection lost", and no reconnection', { timeout: 60000 }, async (t) => {
  const service = await Service.start({ emulate: recording('normal.txt') });
  t.after(() => service.stop());
  const { page, requests } = await clientPage(t);

  const running = measureIn(page, service.origin);
  const deadline = Date.now() + 10000;
  while (requests.length < 3 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  await service.stop(); // ends the stream: EventSource's own error, without data
  const outcome = await running;
  assert.equal(outcome.error, 'connection lost');
  await page.waitForTimeout(4000);
  assert.equal(requests.filter((r) => r.method === 'GET').length, 1, 'EventSource was closed, not left to reconnect');
});
