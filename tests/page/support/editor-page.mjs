// Drives the editor document in Debian's chromium the way the plug-in's web view does: the document is
// loaded as a string, `IFxSendMsg` is injected before any of its scripts run, the plug-in's calls are
// evaluated as script text and every posted message is collected as the JSON text the host receives.
// Also meant for end-to-end tests that put the real plug-in on the other side (see `onMessage`).

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { WAIT_MS } from './wait.mjs';

export { WAIT_MS, until, untilEqual } from './wait.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
const uiDir = process.env.TP_UI_DIR || path.join(repoRoot, 'web-editor/ui');
const { chromium } = createRequire(path.join(uiDir, 'package.json'))('playwright-core');

// Flags that keep the browser off the network and free of first-run work.
export const CHROMIUM_FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--no-first-run', '--disable-sync'
];

export function documentPath() {
  const fromArg = process.argv.find((a) => a.startsWith('--document='));
  const file = fromArg ? fromArg.slice('--document='.length) : process.env.TP_UI_DOCUMENT;
  if (!file) throw new Error('set TP_UI_DOCUMENT to the built editor document');
  return file;
}

export function screenshotDir() {
  const dir = process.env.TP_SCREENSHOT_DIR || path.join(os.tmpdir(), 'tp-page-screenshots');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// ---- the plug-in's script calls, formatted as the bridge formats them ----

export function base64Of(text) {
  return Buffer.from(text, 'utf8').toString('base64');
}

function sixDecimals(v) {
  return Number(v).toFixed(6);
}

export const call = {
  SPVFD: (paramIdx, value) => `SPVFD(${paramIdx}, ${sixDecimals(value)})`,
  SCVFD: (ctrlTag, value) => `SCVFD(${ctrlTag}, ${sixDecimals(value)})`,
  // The size argument counts the base64 buffer with its NUL, as the bridge sends it.
  SAMFD: (msgTag, payload) => {
    const bytes = Buffer.isBuffer(payload) ? payload : Buffer.from(typeof payload === 'string' ? payload : JSON.stringify(payload), 'utf8');
    return `SAMFD(${msgTag}, ${4 * Math.floor((bytes.length + 2) / 3) + 1}, "${bytes.toString('base64')}")`;
  },
  SMMFD: (status, d1, d2) => `SMMFD(${status}, ${d1}, ${d2})`
};

// The plug-in's five parameters as its parameter list describes them.
export const PARAMS = [
  { default: 1, displayType: 0, id: 0, label: '', max: 1, min: 0, name: 'Compression Type', rate: 'control', step: 1, type: 'enum' },
  { default: 50, displayType: 0, id: 1, label: '%', max: 100, min: 0, name: 'Compression Amount', rate: 'control', step: 1, type: 'float' },
  { default: 100, displayType: 0, id: 2, label: '%', max: 200, min: 0, name: 'EQ Amount', rate: 'control', step: 1, type: 'float' },
  { default: 0, displayType: 0, id: 3, label: '', max: 1, min: 0, name: 'Bypass', rate: 'control', step: 1, type: 'bool' },
  { default: 0, displayType: 0, id: 4, label: 'dB', max: 12, min: -60, name: 'Output Gain', rate: 'control', step: 0.1, type: 'float' }
];

export function normalised(paramIdx, plain) {
  const p = PARAMS[paramIdx];
  return (plain - p.min) / (p.max - p.min);
}

export function plugInfo(overrides = {}) {
  return Object.assign({
    buildDate: 'Dec 14 2026', dark: 1, dbRange: -90, factoryPresets: ['Empty'], height: 600,
    manufacturer: 'Tarnel', name: 'TarnelPelvane', numChans: 2, tilt: -4.5, trackname: '', version: '1.1.1', width: 800
  }, overrides);
}

// The scripts of one editor opening: parameter list, all values, information record, preset list and,
// when not learning, the end of learning.
export function openingScripts({ values = [1, 50, 100, 0, 0], info = plugInfo(), presets = [], learning = false } = {}) {
  const scripts = [call.SAMFD(-1, { id: 'params', params: PARAMS })];
  values.forEach((plain, i) => scripts.push(call.SPVFD(i, normalised(i, plain))));
  scripts.push(call.SAMFD(-2, info));
  scripts.push(call.SAMFD(200, presets));
  if (!learning) scripts.push(call.SAMFD(-900, { msg: 'done' }));
  return scripts;
}

// ---- the browser ----

// A name that can never be reached: the document itself is served from memory.
export const DOCUMENT_URL = 'http://editor.tarnelpelvane.invalid/';

export class EditorPage {
  static async launch(options = {}) {
    const editor = new EditorPage();
    await editor._launch(options);
    return editor;
  }

  async _launch({
    document = null, viewport = { width: 800, height: 600 }, screen = { width: 1920, height: 1080 },
    colorScheme = 'light', deviceScaleFactor = 1, reducedMotion = 'reduce', onMessage = null, html = null, initScript = null
  }) {
    this.outsideRequests = [];
    this.pageErrors = [];
    this.consoleErrors = [];
    this.onMessage = onMessage;
    this._userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tp-chromium-'));
    this.context = await chromium.launchPersistentContext(this._userDataDir, {
      executablePath: process.env.TP_CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_FLAGS,
      viewport, screen, colorScheme, deviceScaleFactor, reducedMotion,
      timeout: 60000
    });
    // The document is handed over from memory, as the plug-in hands its string to the web view; every other
    // request is recorded and refused.
    await this.context.route('**/*', (route) => {
      const url = route.request().url();
      if (url === DOCUMENT_URL) {
        return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: this.html });
      }
      this.outsideRequests.push(url);
      return route.abort();
    });
    this.context.on('request', (request) => {
      const url = request.url();
      if (url !== DOCUMENT_URL && !/^(data|about|blob):/.test(url) && !this.outsideRequests.includes(url)) {
        this.outsideRequests.push(url);
      }
    });
    await this.context.exposeBinding('__tpHostReceive', (source, text) => {
      if (this.onMessage) this.onMessage(text);
    });
    await this.context.addInitScript(() => {
      window.__tpPosted = [];
      // What the web view host injects: the page's message reaches the plug-in as JSON text.
      window.IFxSendMsg = function (m) {
        const text = JSON.stringify(m);
        window.__tpPosted.push(text);
        window.__tpHostReceive(text);
      };
    });
    // Stands in for a web view that lacks something (for example WebGL).
    if (initScript) await this.context.addInitScript(initScript);
    this.html = html !== null ? html : fs.readFileSync(document || documentPath(), 'utf8');
    this.page = this.context.pages()[0] || (await this.context.newPage());
    this.page.on('pageerror', (error) => this.pageErrors.push(String(error)));
    this.page.on('console', (message) => {
      if (message.type() === 'error') this.consoleErrors.push(message.text());
    });
    await this.page.goto(DOCUMENT_URL, { waitUntil: 'load' });
    await this.page.evaluate(() => document.fonts.ready.then(() => true));
  }

  // Evaluates the plug-in's script calls in order, as the web view does.
  async run(...scripts) {
    for (const script of scripts.flat()) await this.page.evaluate(script);
  }

  async open(options = {}) {
    await this.run(openingScripts(options));
    await this.page.waitForFunction(() => setupReady === true);
    await this.settle();
  }

  // Lets pending timers of 0 ms and a couple of animation frames pass; with atLeastMs, also that much of the
  // page's own time (a check that something has not happened gives the page both frames and time).
  async settle(frames = 2, atLeastMs = 0) {
    await this.page.evaluate(([n, ms]) => new Promise((resolve) => {
      const end = performance.now() + ms;
      let left = n;
      const next = () => (left-- <= 0 && performance.now() >= end ? setTimeout(resolve, 0) : requestAnimationFrame(next));
      setTimeout(next, 0);
    }), [frames, atLeastMs]);
  }

  // Waits until fn(arg), evaluated in the page at every animation frame, returns a truthy value, which it
  // returns; the failure names what was awaited.
  async waitInPage(what, fn, arg, timeoutMs = WAIT_MS) {
    let handle;
    try {
      handle = await this.page.waitForFunction(fn, arg, { timeout: timeoutMs, polling: 'raf' });
    } catch (e) {
      throw new Error(`waiting in the page until ${what}: ${e.message}`, { cause: e });
    }
    try {
      return await handle.jsonValue();
    } finally {
      await handle.dispose();
    }
  }

  // Waits until the spectrum chart has drawn a frame with everything it has been sent so far.
  async chartDrawn() {
    await this.waitInPage('the chart has drawn what it was sent',
      () => Object.values(document.chart._spectrumLayers).every((layer) => !layer.dirty));
  }

  // Messages posted so far, parsed; `since` from an earlier count.
  async posted(since = 0) {
    const texts = await this.page.evaluate(() => window.__tpPosted.slice());
    return texts.slice(since).map((t) => JSON.parse(t));
  }

  async postedCount() {
    return this.page.evaluate(() => window.__tpPosted.length);
  }

  // SAMFUI messages with their payload decoded from base64 as UTF-8.
  async tagged(since = 0) {
    return (await this.posted(since)).filter((m) => m.msg === 'SAMFUI')
      .map((m) => ({ tag: m.msgTag, ctrlTag: m.ctrlTag, text: Buffer.from(m.data, 'base64').toString('utf8') }));
  }

  async screenshot(name) {
    const file = path.join(screenshotDir(), name + '.png');
    // Finite animations (the overlay's and dialogs' fade-in) are shown at their end.
    await this.page.screenshot({ path: file, animations: 'disabled' });
    return file;
  }

  async close() {
    try {
      await this.context.close();
    } finally {
      fs.rmSync(this._userDataDir, { recursive: true, force: true });
    }
  }
}
