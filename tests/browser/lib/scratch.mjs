// Scratch folders of a test file (logs, simulator links, printed reports, the browser's temporary
// files). Each test file runs in a process of its own; its folders go when that process ends, so a
// run leaves nothing in the temporary folder. What a failing test needs of them it prints before.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const folders = new Set();

process.once('exit', () => {
  for (const folder of folders) rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
});

export function scratchFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  folders.add(folder);
  return folder;
}
