// The kiosk page's own cost with the service streaming from the simulated device: CPU of all Chromium
// processes together (headless, software rendering) on the live trace of the instruction and the test
// screen at two screen sizes, on the idle instruction (a simulated device with nobody at the
// electrodes: no beats) and on the static error screen, and, as a longer run, the growth of the
// page's memory on the live trace.
//
//   node --experimental-websocket bench/page/page-bench.mjs cpu [--seconds 20] [--runs 3] [--cases static,idle,...]
//   node --experimental-websocket bench/page/page-bench.mjs memory [--minutes 30] [--every 30]
//   node bench/page/page-bench.mjs profile [--seconds 10] [--size 1280x800] [--screen live|test]
//
// cpu and memory print their figures as one JSON line. The browser runs as on a kiosk, with no
// automation attached while it is measured: the screen is checked over the DevTools protocol before
// and after each window, and the connection is closed in between (an attached automation client
// has the browser report every network event, which costs more than the page itself). profile is a
// diagnosis with playwright-core (from tests/browser, npm ci there): a CPU profile of the page's
// script and a trace of the renderer's and compositor's threads.
//
// Environment: CARDILO_BUILD (default build/release) holds the program, the library and the simulator;
// CARDILO_PROGRAM another program; CHROMIUM_BIN (default /usr/bin/chromium).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBarePage } from './bare-page.mjs';

const repoRoot = fileURLToPath(new URL('../../', import.meta.url));

const build = join(repoRoot, process.env.CARDILO_BUILD ?? 'build/release');
const PROGRAM = process.env.CARDILO_PROGRAM ?? join(build, 'cardilo/cardilo');
const LIBRARY = join(build, 'library/linux/libcardilo.so');
const SIMULATOR = join(build, 'simulator/simulator');
const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';
const TICKS_PER_S = 100; // USER_HZ: /proc times are in these ticks on every Linux the system runs on

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const log = (...a) => console.error('page-bench:', ...a);

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function startChild(program, args, env = {}) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    child,
    output: () => output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// The service in device mode, its library searching the given terminal pattern.
async function startService(serialGlob, logDir) {
  const port = await freePort();
  const service = startChild(PROGRAM, ['serve'], {
    CARDILO_LISTEN: `127.0.0.1:${port}`,
    CARDILO_LOG_DIR: logDir,
    CARDILO_LIBRARY: LIBRARY,
    CARDILO_SERIAL_GLOB: serialGlob,
  });
  service.origin = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 150; i++) {
    try {
      if ((await fetch(`${service.origin}/api/v1/cardilo/status`)).ok) return service;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  await service.stop();
  throw new Error(`cardilo did not start: ${service.output()}`);
}

// The simulated device at real speed, and a service for it; a second device with a flat signal (R peaks
// of amplitude 0: the library detects no beat, as with nobody at the electrodes) and its service for
// the idle instruction; a third service whose library finds no device gives the static error screen.
async function startSystem() {
  for (const file of [PROGRAM, LIBRARY, SIMULATOR, CHROMIUM]) {
    if (!existsSync(file)) throw new Error(`missing ${file} (build the release preset: bench/run does)`);
  }
  const folder = mkdtempSync(join(tmpdir(), 'cardilo-page-bench-'));
  const link = join(folder, 'dev/ttyUSB0');
  const simulator = startChild(SIMULATOR, ['--link', link, '--hr', '72', '--hrv', '40', '--seed', '3']);
  const flatLink = join(folder, 'flat/ttyUSB0');
  const flat = startChild(SIMULATOR, ['--link', flatLink, '--amplitude', '0', '--seed', '3']);
  for (let i = 0; i < 100 && !(existsSync(link) && existsSync(flatLink)); i++) await sleep(50);
  if (!existsSync(link)) throw new Error(`simulator did not start: ${simulator.output()}`);
  if (!existsSync(flatLink)) throw new Error(`simulator did not start: ${flat.output()}`);
  const live = await startService(join(folder, 'dev/ttyUSB*'), join(folder, 'log-live'));
  const idle = await startService(join(folder, 'flat/ttyUSB*'), join(folder, 'log-idle'));
  const none = await startService(join(folder, 'none/ttyUSB*'), join(folder, 'log-none'));
  const bare = await startBarePage();
  return {
    live,
    idle,
    none,
    bare,
    async stop() {
      await live.stop();
      await idle.stop();
      await none.stop();
      await bare.stop();
      await simulator.stop();
      await flat.stop();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// The page's settings go to the fixed local service address and the button service is a local
// service too; neither belongs to this run, so the name localhost finds nothing (as on a kiosk
// without them).
const CHROMIUM_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--host-resolver-rules=MAP localhost ~NOTFOUND'];

// A profile folder that a helper of the closed browser still wrote into is removed again as the
// bench ends, when no browser of its own is left.
const profilesLeft = new Set();
function removeProfile(profile) {
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    profilesLeft.delete(profile);
  } catch (e) {
    profilesLeft.add(profile);
  }
}
process.on('exit', () => {
  for (const profile of [...profilesLeft]) removeProfile(profile);
  for (const profile of profilesLeft) log(`left ${profile} behind`);
});

// Chromium as a kiosk runs it, headless with software rendering, showing `url` in a window of `size`;
// its DevTools port is open for the checks between the measured windows.
async function launchBare(url, [width, height]) {
  const profile = mkdtempSync(join(tmpdir(), 'cardilo-page-bench-profile-'));
  // Its temporary folders go into the profile too, and are removed with it.
  const browser = startChild(CHROMIUM, [...CHROMIUM_ARGS, `--window-size=${width},${height}`,
    `--user-data-dir=${profile}`, '--remote-debugging-port=0', url], { TMPDIR: profile });
  let port;
  for (let i = 0; i < 600 && !port; i++) {
    port = /DevTools listening on ws:\/\/[^:]+:(\d+)\//.exec(browser.output())?.[1];
    if (browser.child.exitCode !== null) break;
    if (!port) await sleep(100);
  }
  if (!port) {
    await browser.stop();
    throw new Error(`chromium did not start: ${browser.output().slice(-2000)}`);
  }
  await fitViewport(port, width, height);
  return {
    port,
    output: browser.output,
    async close() {
      await browser.stop();
      // The browser's helpers end after it; the profile folder is theirs until then.
      for (let i = 0; i < 100 && chromiumProcesses().length > 0; i++) await sleep(100);
      removeProfile(profile);
    },
  };
}

// A short DevTools connection to the page: evaluates `expression` and closes again.
async function evaluate(port, expression) {
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const target = targets.find((t) => t.type === 'page');
  if (!target) throw new Error(`no page among the browser's targets: ${JSON.stringify(targets.map((t) => t.type))}`);
  return withSession(target.webSocketDebuggerUrl, async (send) => {
    const { result, exceptionDetails } = await send('Runtime.evaluate', { expression, returnByValue: true });
    if (exceptionDetails) throw new Error(`the page threw: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  });
}

async function withSession(url, body) {
  const socket = new WebSocket(url);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error(`no DevTools connection at ${url}`));
  });
  let id = 0;
  const waiting = new Map();
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    const done = waiting.get(message.id);
    if (!done) return;
    waiting.delete(message.id);
    if (message.error) done.reject(new Error(message.error.message));
    else done.resolve(message.result);
  };
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    id += 1;
    waiting.set(id, { resolve, reject });
    socket.send(JSON.stringify({ id, method, params }));
  });
  try {
    return await body(send);
  } finally {
    socket.close();
  }
}

// Headless Chromium counts a window's frame in its size: the window grows by the difference so that
// the page gets the whole size, as it does on a kiosk screen.
async function fitViewport(port, width, height) {
  for (let attempt = 0; attempt < 10; attempt++) {
    const inner = await evaluate(port, '[innerWidth, innerHeight]').catch(() => undefined);
    if (!inner) {
      await sleep(200);
      continue;
    }
    if (inner[0] === width && inner[1] === height) return;
    const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    const { webSocketDebuggerUrl } = await (await fetch(`http://127.0.0.1:${port}/json/version`)).json();
    await withSession(webSocketDebuggerUrl, async (send) => {
      const { windowId, bounds } = await send('Browser.getWindowForTarget', { targetId: targets.find((t) => t.type === 'page').id });
      await send('Browser.setWindowBounds', {
        windowId,
        bounds: { width: bounds.width + width - inner[0], height: bounds.height + height - inner[1] },
      });
    });
    await sleep(300);
  }
}

const SCREEN = `(() => { const el = document.querySelector('[data-screen]'); return el ? el.dataset.screen + ' ' + innerWidth + 'x' + innerHeight : null; })()`;

// Waits up to a minute for the page to show `screen` at `size`; if it does not, the error says what
// the page showed, or why it could not be asked, and ends with the browser's own last words.
async function waitForScreen(browser, screen, size) {
  let seen;
  for (let i = 0; i < 300; i++) {
    seen = await evaluate(browser.port, SCREEN).catch((e) => `nothing to ask (${e.message})`);
    if (seen === `${screen} ${size}`) return;
    await sleep(200);
  }
  throw new Error(`the page shows ${seen ?? 'no screen'}, not ${screen} ${size}; the browser said:\n${browser.output().slice(-2000)}`);
}

// --- processes ------------------------------------------------------------------------------------

function readProc(pid, file) {
  try {
    return readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch {
    return null;
  }
}

// Chromium's processes: every descendant of this program that is not the service or the simulator.
function chromiumProcesses() {
  const parent = new Map();
  const name = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readProc(entry, 'stat');
    if (!stat) continue;
    const close = stat.lastIndexOf(')');
    const fields = stat.slice(close + 2).split(' ');
    parent.set(Number(entry), Number(fields[1]));
    name.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
  }
  const ours = (pid) => {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === process.pid) return true;
    return false;
  };
  const found = [];
  for (const pid of parent.keys()) {
    if (!ours(pid) || !/chrom/i.test(name.get(pid))) continue;
    // Chromium rewrites its command line into one string, so the flag is found by pattern.
    const type = /--type=([\w-]+)/.exec(readProc(pid, 'cmdline') ?? '')?.[1] ?? 'browser';
    found.push({ pid, type });
  }
  return found;
}

function cpuTicks(pid) {
  const stat = readProc(pid, 'stat');
  if (!stat) return null;
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]); // utime + stime
}

// Share of one core that all Chromium processes used over `seconds`, with the part of each kind.
async function chromiumCpu(seconds) {
  const start = new Map(chromiumProcesses().map((p) => [p.pid, cpuTicks(p.pid)]));
  const t0 = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - t0) / 1e9;
  const byType = {};
  let total = 0;
  for (const { pid, type } of chromiumProcesses()) {
    const now = cpuTicks(pid);
    if (now === null) continue;
    const used = (now - (start.get(pid) ?? 0)) / TICKS_PER_S;
    byType[type] = (byType[type] ?? 0) + used;
    total += used;
  }
  const percent = (s) => Number(((100 * s) / wall).toFixed(2));
  return { percent: percent(total), byType: Object.fromEntries(Object.entries(byType).map(([k, v]) => [k, percent(v)])) };
}

// The value below which a share `q` of `xs` lies, between the two nearest when it falls between them
// (q 0.5: the median).
function quantile(xs, q) {
  const sorted = [...xs].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const below = Math.floor(at);
  return sorted[below] + (sorted[Math.min(below + 1, sorted.length - 1)] - sorted[below]) * (at - below);
}

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).map(Number);

// --- the page ---------------------------------------------------------------------------------------

const SIZES = { '1280x800': [1280, 800], '1920x1080': [1920, 1080] };

// The idle instruction is measured after this many seconds without a beat (the page's "idle"
// parameter) rather than the kiosk's minute: the same page, sooner still.
const IDLE_AFTER_S = 5;

// One page in a browser of its own, so that every Chromium process counted serves only it. `kind`:
// static (the error screen), live (the instruction screen), test (the test screen, a measurement
// running), idle (the instruction with no beats, once it has gone still), bare (the bare live page
// of bare-page.mjs, the reference) or stream (bare-page.mjs's open stream with nothing drawn, the
// reference for idle).
async function measureCase(system, kind, size, seconds) {
  const live = kind === 'live' || kind === 'test' || kind === 'idle';
  const [origin, screen, query] = {
    static: [system.none.origin, 'connectError', ''],
    bare: [system.bare.origin, 'bare', ''],
    stream: [system.bare.origin, 'bare-stream', 'stream-only'],
    idle: [system.idle.origin, 'connected', `?idle=${IDLE_AFTER_S}`],
  }[kind] ?? [system.live.origin, 'connected', ''];
  const browser = await launchBare(`${origin}/${query}`, SIZES[size]);
  try {
    if (live) {
      // The service may not yet have seen the last run's browser go ("device already open"):
      // the page's own button connects again, as a person would press it.
      const seen = await evaluate(browser.port, SCREEN).catch(() => undefined);
      if (seen?.startsWith('connectError')) {
        await sleep(2000);
        await evaluate(browser.port, `document.querySelector('.connect-button')?.click()`);
      }
    }
    await waitForScreen(browser, screen, size);
    // A press as the person's: the test runs for longer than the window measured.
    if (kind === 'test') await evaluate(browser.port, `document.dispatchEvent(new PointerEvent('pointerdown'))`);
    const shown = { test: 'processing', idle: 'idle' }[kind] ?? screen;
    await waitForScreen(browser, shown, size);
    await sleep(3000); // the fades and the first layout settle
    const load = loadAverage()[0];
    const cpu = await chromiumCpu(seconds);
    await waitForScreen(browser, shown, size);
    return { kind, size, ...cpu, load };
  } finally {
    await browser.close();
    await sleep(1000); // the service lets the device go when it sees the stream closed
  }
}

const CASES = [['static', '1280x800'], ['bare', '1280x800'], ['stream', '1280x800'], ['idle', '1280x800'],
  ['live', '1280x800'], ['live', '1920x1080'], ['test', '1280x800'], ['test', '1920x1080']];

async function cpuBench() {
  const seconds = Number(option('seconds', 20));
  const runs = Number(option('runs', 3));
  // --cases static,idle,test:1280x800 measures only those (for work on one screen); bench/run takes all.
  const only = option('cases', '') ? option('cases').split(',') : null;
  const system = await startSystem();
  const results = [];
  try {
    // Rounds of the cases one after another: a load that comes and goes touches all of them.
    for (let run = 0; run < runs; run++) {
      for (const [kind, size] of CASES.filter(([kind, size]) => !only || only.includes(kind) || only.includes(`${kind}:${size}`))) {
        const r = await measureCase(system, kind, size, seconds);
        log(`run ${run + 1}: ${kind} ${size}: ${r.percent} % of a core ${JSON.stringify(r.byType)}, load ${r.load}`);
        results.push(r);
      }
    }
  } finally {
    await system.stop();
  }
  const pick = (kind, size) => results.filter((r) => r.kind === kind && r.size === size);
  const summary = (rs) => ({
    median: quantile(rs.map((r) => r.percent), 0.5),
    runs: rs.map((r) => r.percent),
    loads: rs.map((r) => r.load),
    byType: rs.map((r) => r.byType),
  });
  console.log(JSON.stringify({
    seconds,
    runs,
    static: summary(pick('static', '1280x800')),
    bare: summary(pick('bare', '1280x800')),
    stream: summary(pick('stream', '1280x800')),
    idle1280: summary(pick('idle', '1280x800')),
    live1280: summary(pick('live', '1280x800')),
    live1920: summary(pick('live', '1920x1080')),
    test1280: summary(pick('test', '1280x800')),
    test1920: summary(pick('test', '1920x1080')),
  }));
}

// --- memory -------------------------------------------------------------------------------------------

// Private memory (clean + dirty, kB) of the renderer processes.
function rendererPrivateKb() {
  let kb = 0;
  for (const { pid, type } of chromiumProcesses()) {
    if (type !== 'renderer') continue;
    const rollup = readProc(pid, 'smaps_rollup') ?? '';
    for (const m of rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)) kb += Number(m[1]);
  }
  return kb;
}

async function memoryBench() {
  const minutes = Number(option('minutes', 30));
  const everyS = Number(option('every', 30));
  const system = await startSystem();
  const browser = await launchBare(`${system.live.origin}/`, SIZES['1280x800']);
  const samples = [];
  try {
    await waitForScreen(browser, 'connected', '1280x800');
    const started = Date.now();
    for (;;) {
      const elapsed = (Date.now() - started) / 60000;
      const targets = await (await fetch(`http://127.0.0.1:${browser.port}/json/list`)).json();
      const heap = await withSession(targets.find((t) => t.type === 'page').webSocketDebuggerUrl, async (send) => {
        await send('HeapProfiler.collectGarbage');
        return (await send('Runtime.getHeapUsage')).usedSize;
      });
      const sample = { minute: Number(elapsed.toFixed(2)), heapKb: Math.round(heap / 1024), rendererKb: rendererPrivateKb(), load: loadAverage()[0] };
      samples.push(sample);
      log(JSON.stringify(sample));
      if (elapsed >= minutes) break;
      await sleep(everyS * 1000);
    }
    await waitForScreen(browser, 'connected', '1280x800');
  } finally {
    await browser.close();
    await system.stop();
  }
  // Growth after the first five minutes, and over the last half of the run (whether it levels off).
  // The renderer's private memory is at one of two levels about 8 MB apart (two frame buffers of the
  // window, which the browser takes for minutes and gives back), so each point is the lower quartile
  // of a window of samples, the level memory comes back to: a leak raises it, a buffer held for a
  // while does not. The first window begins at minute 5, the last ends with the run, each a third of
  // the run after minute 5 but at most 10 minutes.
  const end = samples[samples.length - 1].minute;
  const span = Math.min(10, Math.max((end - 5) / 3, 0));
  const level = (from, to) => {
    let inside = samples.filter((x) => x.minute >= from - 1e-6 && x.minute <= to + 1e-6);
    if (inside.length === 0) inside = [samples.reduce((best, x) => (Math.abs(x.minute - from) < Math.abs(best.minute - from) ? x : best))];
    return {
      minute: quantile(inside.map((x) => x.minute), 0.5),
      heapKb: quantile(inside.map((x) => x.heapKb), 0.25),
      rendererKb: quantile(inside.map((x) => x.rendererKb), 0.25),
    };
  };
  const early = level(5, 5 + span);
  const middle = level(end / 2 - span / 2, end / 2 + span / 2);
  const late = level(end - span, end);
  const growth = (a, b) => ({ heapKb: Math.round(b.heapKb - a.heapKb), rendererKb: Math.round(b.rendererKb - a.rendererKb) });
  const total = (x) => x.heapKb + x.rendererKb;
  console.log(JSON.stringify({
    minutes: end,
    windowMinutes: Number(span.toFixed(2)),
    after5: growth(early, late),
    lastHalf: growth(middle, late),
    perHourAfter5Kb: Math.round(((total(late) - total(early)) * 60) / Math.max(late.minute - early.minute, 1e-9)),
    samples,
  }));
}

// --- profile -----------------------------------------------------------------------------------------

// A CPU profile of the page's script and a trace of the renderer's and compositor's work on the live
// trace: the functions and the trace events that take the most time.
async function profileBench() {
  const seconds = Number(option('seconds', 10));
  const size = option('size', '1280x800');
  const screen = option('screen', 'live'); // or test: a measurement running
  const { chromium } = createRequire(join(repoRoot, 'tests/browser/package.json'))('playwright-core');
  const system = await startSystem();
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  try {
    const [width, height] = SIZES[size];
    const context = await browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await page.goto(`${system.live.origin}/`);
    await page.waitForSelector('[data-screen="connected"]', { timeout: 30000 });
    if (screen === 'test') {
      await page.dispatchEvent('body', 'pointerdown');
      await page.waitForSelector('[data-screen="processing"]', { timeout: 10000 });
    }
    await sleep(2000);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'cc', 'viz', 'gpu', 'blink'] });
    const cpu = chromiumCpu(seconds);
    await sleep(seconds * 1000);
    const trace = JSON.parse((await browser.stopTracing()).toString());
    const { profile } = await cdp.send('Profiler.stop');
    const usage = await cpu;

    // Self time per function from the samples.
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const self = new Map();
    const dt = profile.timeDeltas;
    profile.samples.forEach((id, i) => {
      const f = byId.get(id).callFrame;
      const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
      self.set(key, (self.get(key) ?? 0) + (dt[i + 1] ?? 0) / 1000);
    });
    const total = [...self.values()].reduce((a, b) => a + b, 0);
    const top = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 15);

    // Wall time of complete trace events by name and thread, per second.
    const threads = new Map();
    for (const e of trace.traceEvents) if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
    const events = new Map();
    for (const e of trace.traceEvents) {
      if (e.ph !== 'X' || !e.dur) continue;
      const key = `${threads.get(`${e.pid}:${e.tid}`) ?? e.tid} ${e.name}`;
      const v = events.get(key) ?? { ms: 0, count: 0 };
      v.ms += (e.tdur ?? e.dur) / 1000; // thread time where the event has it
      v.count += 1;
      events.set(key, v);
    }
    const topEvents = [...events.entries()].sort((a, b) => b[1].ms - a[1].ms).slice(0, 25);
    console.log(`chromium CPU over ${seconds} s on the ${screen} screen at ${size}: ${usage.percent} % of a core ${JSON.stringify(usage.byType)}, load ${loadAverage().join(' ')}`);
    console.log(`\nscript CPU profile (${(total / seconds / 10).toFixed(2)} % of a core in sampled JS and its callees), self time ms/s:`);
    for (const [k, v] of top) console.log(`  ${(v / seconds).toFixed(2).padStart(8)}  ${k}`);
    console.log('\ntrace events (thread time; nested events count in their parents too), ms/s and count/s:');
    for (const [k, v] of topEvents) console.log(`  ${(v.ms / seconds).toFixed(2).padStart(8)}  ${(v.count / seconds).toFixed(1).padStart(6)}/s  ${k}`);
  } finally {
    await browser.close();
    await system.stop();
  }
}

const mode = process.argv[2];
const run = { cpu: cpuBench, memory: memoryBench, profile: profileBench }[mode];
if (!run) {
  console.error('usage: page-bench.mjs cpu|memory|profile [options]');
  process.exit(2);
}
run().catch((e) => {
  console.error(`page-bench: ${e.stack ?? e}`);
  process.exit(2);
});
