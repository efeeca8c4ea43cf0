// Runs the real `cardilo` program for a test: emulation mode with a recorded message file, or device
// mode with a given library, listening on a loopback port, logging into a private folder.
import { spawn } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { scratchFolder } from './scratch.mjs';

export const repoRoot = fileURLToPath(new URL('../../../', import.meta.url));

// The program under test: CARDILO_BIN, or the sanitizer build that scripts/test makes.
export function cardiloBinary() {
  const candidates = [process.env.CARDILO_BIN, join(repoRoot, 'build/dev/cardilo/cardilo')].filter(Boolean);
  const found = candidates.find((p) => existsSync(p));
  if (!found) throw new Error(`cardilo program not found (tried ${candidates.join(', ')}); build it or set CARDILO_BIN`);
  return found;
}

export function recording(name) {
  return fileURLToPath(new URL(`../recordings/${name}`, import.meta.url));
}

export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Whether something already listens on the port (then a test cannot take it).
export async function portTaken(port) {
  const server = createServer();
  return new Promise((resolve) => {
    server.once('error', () => resolve(true));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(false)));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class Service {
  // options: { emulate: file } or { library: path, env: {...} }; port: fixed port or a free one.
  static async start({ emulate, library, env = {}, port } = {}) {
    const service = new Service();
    service.port = port ?? (await freePort());
    service.logDir = scratchFolder('cardilo-browser-log-');
    const args = emulate ? ['-i', emulate, 'serve'] : ['serve'];
    service.child = spawn(cardiloBinary(), args, {
      env: {
        ...process.env,
        ...env,
        CARDILO_LISTEN: `127.0.0.1:${service.port}`,
        CARDILO_LOG_DIR: service.logDir,
        ...(library ? { CARDILO_LIBRARY: library } : {}),
        ASAN_OPTIONS: process.env.ASAN_OPTIONS ?? 'detect_leaks=0',
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    service.output = '';
    service.child.stdout.on('data', (d) => (service.output += d));
    service.child.stderr.on('data', (d) => (service.output += d));
    service.exited = new Promise((resolve) => service.child.once('exit', resolve));
    await service.waitReady();
    return service;
  }

  get origin() {
    return `http://127.0.0.1:${this.port}`;
  }

  async waitReady() {
    const deadline = Date.now() + 15000;
    let exitCode = null;
    this.exited.then((code) => (exitCode = code ?? 'signal'));
    while (Date.now() < deadline) {
      if (exitCode !== null) throw new Error(`cardilo exited (${exitCode}) before listening:\n${this.output}`);
      try {
        const res = await fetch(`${this.origin}/api/v1/cardilo/status`);
        if (res.ok) return;
      } catch {
        // not listening yet
      }
      await sleep(100);
    }
    throw new Error(`cardilo did not start listening on ${this.port}:\n${this.output}`);
  }

  log() {
    try {
      return readFileSync(join(this.logDir, 'cardilo.log'), 'utf8');
    } catch {
      return '';
    }
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.kill('SIGTERM');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 3000);
    await this.exited;
    clearTimeout(timer);
  }
}
