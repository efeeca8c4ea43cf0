// The measurement library and the simulated device for the browser tests in device mode, both from
// the same build folder as the program under test.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { cardiloBinary } from './service.mjs';

// The library and the simulator come from the same build as the program under test.
function buildFile(relative) {
  const path = join(dirname(dirname(cardiloBinary())), relative);
  return existsSync(path) ? path : null;
}
export const library = buildFile('library/linux/libcardilo.so');
export const simulatorProgram = buildFile('simulator/simulator');

// Runs the simulator with its terminal linked where the library searches; resolves once it is there.
export async function startSimulator(folder, args) {
  const link = join(folder, 'ttyUSB0');
  const child = spawn(simulatorProgram, ['--link', link, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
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
    exited,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
