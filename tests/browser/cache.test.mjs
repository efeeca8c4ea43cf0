// How long a browser may keep each of the page's files, asked over HTTP of the real program: the
// page is asked for again on every load, files named by their content are kept for a year.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Service, recording } from './lib/service.mjs';

test('Cache-Control of the page, its hashed files and the rest', { timeout: 30000 }, async (t) => {
  const service = await Service.start({ emulate: recording('silent.txt') });
  t.after(() => service.stop());
  const get = (path, headers = {}) => fetch(`${service.origin}${path}`, { headers, redirect: 'manual' });

  const page = await get('/');
  const html = await page.text();
  assert.equal(page.status, 200);
  assert.equal(page.headers.get('cache-control'), 'no-cache');
  const tag = page.headers.get('etag');
  assert.match(tag, /^"[0-9a-f]{16}"$/);
  const again = await get('/', { 'If-None-Match': tag });
  assert.equal(again.status, 304);
  assert.equal(again.headers.get('cache-control'), 'no-cache');
  // A browser holding another page (older or newer) gets this program's page.
  const other = await get('/', { 'If-None-Match': '"0000000000000000"', 'If-Modified-Since': 'Fri, 01 Jan 2100 00:00:00 GMT' });
  assert.equal(other.status, 200);
  assert.equal(await other.text(), html);

  const redirect = await get('/index.html');
  assert.equal(redirect.status, 301);
  assert.equal(redirect.headers.get('cache-control'), 'no-cache');

  // Every script, style and picture the page names, and the pictures its script names.
  const named = [...html.matchAll(/(?:src|href)="\.\/([^"]+)"/g)].map((m) => `/${m[1]}`);
  const script = named.find((p) => /^\/js\/app\.[0-9a-f]{8}\.js$/.test(p));
  assert.ok(script, `the page names its script: ${named.join(' ')}`);
  const pictures = [...(await (await get(script)).text()).matchAll(/img\/[\w-]+\.[0-9a-f]{8}\.(?:svg|png)/g)].map((m) => `/${m[0]}`);
  assert.ok(pictures.length >= 6, `the script names its pictures: ${pictures.join(' ')}`);
  for (const path of [...named.filter((p) => p !== '/favicon.ico'), ...new Set(pictures)]) {
    const answer = await get(path);
    await answer.arrayBuffer();
    assert.equal(answer.status, 200, path);
    assert.equal(answer.headers.get('cache-control'), 'public, max-age=31536000, immutable', path);
  }

  for (const [path, status] of [['/favicon.ico', 200], ['/js/', 200], ['/js/app.00000000.js', 404]]) {
    const answer = await get(path);
    await answer.arrayBuffer();
    assert.equal(answer.status, status, path);
    assert.equal(answer.headers.get('cache-control'), 'no-cache', path);
  }
});
