// The system's Chromium (Debian package), driven by playwright-core; never a downloaded browser.
// Playwright gives every launch a fresh, throw-away profile folder (--user-data-dir); the browser's
// own temporary files go into a scratch folder of the test file, which goes when the file's run ends.
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './service.mjs';
import { scratchFolder } from './scratch.mjs';

const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';

export const screenshotDir = join(repoRoot, 'build/screenshots');

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    env: { ...process.env, TMPDIR: scratchFolder('cardilo-chromium-') },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// A page in its own context, with a log of the API requests it sends (method, url, body, time).
export async function openPage(browser, { width = 1920, height = 1080, hasTouch = false } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, hasTouch });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => {
    if (request.url().includes('/api/v1/')) {
      requests.push({ method: request.method(), url: request.url(), body: request.postData(), at: Date.now() });
    }
  });
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  return { page, context, requests, consoleLines };
}

export function startRequests(requests, origin) {
  return requests.filter((r) => r.method === 'POST' && r.url === `${origin}/api/v1/cardilo`);
}

// Which screen the page shows (the flag that is set), as the page marks it on its root element.
export async function screenOf(page) {
  return page.getAttribute('[data-screen]', 'data-screen');
}

export async function waitForScreen(page, screen, timeout = 15000) {
  await page.waitForSelector(`[data-screen="${screen}"]`, { timeout });
}

export async function screenshot(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  // Let the fades settle so the picture shows the screen as a person sees it.
  await page.waitForTimeout(400);
  await page.screenshot({ path });
  return path;
}

// State of the page's App component (Vue keeps an instance on the root element: the root, App or the
// frame App's root is).
export async function appState(page, expression) {
  return page.evaluate(`(() => {
    let vm = document.querySelector('[data-screen]').__vue__;
    while (vm.$options.name !== 'App') vm = vm.$parent || vm.$children[0];
    return ${expression};
  })()`);
}

// Everything the person should see lies on the screen whole: the page does not scroll, no element
// scrolls or cuts its content, nothing visible lies outside the viewport, and everything of the
// results lies inside the results card. Returns the faults found (empty when the layout holds).
export async function layoutFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const W = window.innerWidth;
    const H = window.innerHeight;
    const describe = (el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`;
    const scroller = document.scrollingElement;
    if (scroller.scrollHeight > H || scroller.scrollWidth > W) {
      faults.push(`the page scrolls: ${scroller.scrollWidth} x ${scroller.scrollHeight}`);
    }
    const results = document.querySelector('.results')?.getBoundingClientRect();
    // Text for screen readers only: clipped to nothing, out of sight on purpose.
    const forReadersOnly = (el) => {
      for (let e = el; e; e = e.parentElement) {
        const r = e.getBoundingClientRect();
        if (getComputedStyle(e).clip === 'rect(0px, 0px, 0px, 0px)' && r.width <= 1 && r.height <= 1) return true;
      }
      return false;
    };
    for (const el of document.querySelectorAll('.page *')) {
      if (el.closest('.invisible') || el.getClientRects().length === 0 || forReadersOnly(el)) continue; // not shown
      const style = getComputedStyle(el);
      const r = el.getBoundingClientRect();
      if (r.left < -0.5 || r.top < -0.5 || r.right > W + 0.5 || r.bottom > H + 0.5) {
        faults.push(`${describe(el)} lies outside the screen: ${Math.round(r.left)},${Math.round(r.top)} - ${Math.round(r.right)},${Math.round(r.bottom)}`);
      }
      if (style.overflowY !== 'visible' && el.scrollHeight > el.clientHeight + 1) {
        faults.push(`${describe(el)} cuts or scrolls its content: ${el.scrollHeight} in ${el.clientHeight}`);
      }
      if (style.overflowX !== 'visible' && el.scrollWidth > el.clientWidth + 1) {
        faults.push(`${describe(el)} cuts or scrolls its content: ${el.scrollWidth} wide in ${el.clientWidth}`);
      }
      if (results && el.closest('.results')) {
        const out = r.left < results.left - 0.5 || r.right > results.right + 0.5 || r.top < results.top - 0.5 || r.bottom > results.bottom + 0.5;
        if (out) faults.push(`${describe(el)} sticks out of the results`);
      }
    }
    return faults;
  });
}

// How far the status card is off the middle of the screen (pixels, left margin minus right margin).
export async function statusOffCentre(page) {
  return page.$eval('.status', (el) => {
    const r = el.getBoundingClientRect();
    return Math.round(r.left - (window.innerWidth - r.right));
  });
}
