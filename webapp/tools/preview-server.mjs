// Preview of the built page without the service: serves cardilo/ui/dist and replays a recorded
// message file on the event stream, one line per 100 ms, the way the service's emulation mode does.
// For working on the page's look only; the browser tests always run against the real service.
//
//   node tools/preview-server.mjs ../tests/browser/recordings/normal.txt [host:port]
import { createServer } from 'node:http';
import { readFileSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const dist = fileURLToPath(new URL('../../cardilo/ui/dist/', import.meta.url));
const lines = readFileSync(process.argv[2] ?? '/dev/null', 'utf8').split('\n').filter((l) => l.trim());
const [host, port] = (process.argv[3] ?? '127.0.0.1:8881').split(':');
const types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};
let streamOpen = false;

createServer((req, res) => {
  res.setHeader('Access-Control-Allow-Origin', '*');
  res.setHeader('Access-Control-Allow-Headers', '*');
  const path = new URL(req.url, 'http://x').pathname;
  if (req.method === 'OPTIONS' || (req.method === 'POST' && path.startsWith('/api/'))) {
    res.writeHead(204).end();
    return;
  }
  if (path === '/api/v1/cardilo/status') {
    res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"status":"success"}');
    return;
  }
  if (path === '/api/v1/cardilo') {
    res.setHeader('Content-Type', 'text/event-stream');
    res.setHeader('Cache-Control', 'no-cache');
    if (streamOpen) {
      res.end('event: error\ndata: {"error":"device already open"}\n\n\n\n');
      return;
    }
    streamOpen = true;
    let i = 0;
    const timer = setInterval(() => {
      if (i < lines.length) res.write(`event: message\ndata: ${lines[i++]}\n\n\n`);
    }, 100);
    req.on('close', () => {
      clearInterval(timer);
      streamOpen = false;
    });
    return;
  }
  const file = join(dist, normalize(path === '/' ? '/index.html' : path));
  try {
    if (!file.startsWith(dist) || !statSync(file).isFile()) throw new Error('not a file');
    res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  } catch {
    res.writeHead(404).end('404 page not found');
  }
}).listen(Number(port), host, () => console.log(`preview on http://${host}:${port}/`));
