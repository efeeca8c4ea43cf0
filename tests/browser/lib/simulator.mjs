// The simulated acquisition device on a pseudo-terminal, linked where the measurement library
// searches (the service gets `glob` as CARDILO_SERIAL_GLOB).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export async function startSimulator(program, args) {
  const folder = mkdtempSync(join(tmpdir(), 'cardilo-simulator-'));
  const link = join(folder, 'ttyUSB0');
  const child = spawn(program, ['--link', link, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  for (let i = 0; i < 100 && !existsSync(link); i++) {
    if (child.exitCode !== null) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  if (!existsSync(link)) throw new Error(`simulator did not start: ${output}`);
  return {
    glob: join(folder, 'ttyUSB*'),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
