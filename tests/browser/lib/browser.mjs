// The system's Chromium (Debian package), driven by playwright-core; never a downloaded browser.
// Playwright gives every launch a fresh, throw-away profile folder (--user-data-dir).
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './service.mjs';

const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';

export const screenshotDir = join(repoRoot, 'build/screenshots');

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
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
export async function openPage(browser, { width = 1920, height = 1080 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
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

// State of the page's one component (Vue keeps the instance on its root element).
export async function appState(page, expression) {
  return page.evaluate(`(() => {
    const root = document.querySelector('[data-screen]').__vue__;
    const vm = root.$options.name === 'App' ? root : root.$children[0];
    return ${expression};
  })()`);
}
