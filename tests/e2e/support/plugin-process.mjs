// Starts tarnel-page-link (the real plug-in behind a recording web view) and joins it to an editor page in
// chromium: the plug-in's scripts run in the page, the page's messages reach the plug-in's dispatcher, and
// the test can ask the plug-in for its state with commands that wait for their reply.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { linkPluginProcess } from '../../page/support/plugin-link.mjs';

export function toolPath() {
  const tool = process.env.TP_PAGE_LINK;
  if (!tool) throw new Error('set TP_PAGE_LINK to the built tarnel-page-link');
  if (!fs.existsSync(tool)) throw new Error(`TP_PAGE_LINK names ${tool}, which does not exist: build tarnel-page-link`);
  return tool;
}

export class PluginProcess {
  // args: extra command-line arguments of the tool (for example ['--rate', '48000']).
  static start(editor, args = []) {
    return new PluginProcess(editor, args);
  }

  constructor(editor, args) {
    this.events = [];
    this.replies = [];
    this._waiters = new Set();
    this._nextId = 1;
    this._stderr = '';
    this.exited = null;
    // A settings folder of its own, so presets and preferences of the user or of other tests are untouched.
    this.settingsDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tp-e2e-settings-'));
    this.child = spawn(toolPath(), args, {
      stdio: ['pipe', 'pipe', 'pipe'],
      env: Object.assign({}, process.env, { XDG_CONFIG_HOME: this.settingsDir })
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (text) => { this._stderr = (this._stderr + text).slice(-4000); });
    // A test that has stopped reading must not take the child down with a write error, nor the other way round.
    this.child.stdin.on('error', () => {});
    this.child.on('exit', (code, signal) => {
      this.exited = { code, signal };
      this._settle();
    });
    this.link = linkPluginProcess(editor, this.child, {
      onLine: (line, parsed) => {
        if (!parsed) {
          this.events.push({ unparsed: line });
        } else if (parsed.id !== undefined) {
          this.replies.push(parsed);
        } else {
          this.events.push(parsed);
        }
        this._settle();
      }
    });
  }

  stderrTail() {
    return this._stderr.trim().split('\n').slice(-12).join('\n');
  }

  _describeFailure(what) {
    const exit = this.exited ? ` (the tool exited: code ${this.exited.code}, signal ${this.exited.signal})` : '';
    return `${what}${exit}\n--- tarnel-page-link stderr (tail) ---\n${this.stderrTail()}`;
  }

  _settle() {
    for (const waiter of [...this._waiters]) waiter();
  }

  // Resolves with the first item that find returns, checking again whenever a line arrives.
  _waitFor(what, find, timeoutMs) {
    return new Promise((resolve, reject) => {
      let timer = null;
      const waiter = () => {
        const found = find();
        if (found !== undefined) {
          finish();
          resolve(found);
        } else if (this.exited) {
          finish();
          reject(new Error(this._describeFailure(`gave up waiting for ${what}`)));
        }
      };
      const finish = () => {
        clearTimeout(timer);
        this._waiters.delete(waiter);
      };
      timer = setTimeout(() => {
        finish();
        reject(new Error(this._describeFailure(`timed out after ${timeoutMs} ms waiting for ${what}`)));
      }, timeoutMs);
      this._waiters.add(waiter);
      waiter();
    });
  }

  waitForEvent(name, timeoutMs = 10000, since = 0) {
    return this._waitFor(`event "${name}"`, () => this.events.slice(since).find((e) => e.event === name), timeoutMs);
  }

  // Sends a command and waits for its reply; a reply that reports an error fails.
  async request(command, timeoutMs = 10000) {
    const id = this._nextId++;
    if (this.exited || !this.child.stdin.writable) throw new Error(this._describeFailure(`cannot send ${JSON.stringify(command)}`));
    this.child.stdin.write(JSON.stringify(Object.assign({}, command, { id })) + '\n');
    const reply = await this._waitFor(`the reply to ${JSON.stringify(command)}`,
      () => this.replies.find((r) => r.id === id), timeoutMs);
    if (reply.error) throw new Error(`${JSON.stringify(command)} failed: ${reply.error}`);
    return reply;
  }

  // Resolves once every script that the plug-in sent before now has been evaluated in the page.
  async sync(timeoutMs = 10000) {
    const reply = await this.request({ cmd: 'sync' }, timeoutMs);
    await this.link.drained();
    return reply;
  }

  // Asks the tool to quit and makes sure it is gone; safe to call more than once.
  async stop() {
    if (!this.exited) {
      try {
        await this.request({ cmd: 'quit' }, 2000);
        await this._waitFor('the tool to exit', () => (this.exited ? true : undefined), 2000);
      } catch (e) {
        // It did not go by itself.
      }
    }
    if (!this.exited) {
      this.child.kill('SIGKILL');
      await new Promise((resolve) => {
        if (this.exited) resolve();
        else this.child.once('exit', resolve);
      });
    }
    fs.rmSync(this.settingsDir, { recursive: true, force: true });
    return this.exited;
  }
}

// FNV-1a (32 bits) of a file's bytes, as the tool reports it for the document the plug-in loads.
export function fnv1a32(bytes) {
  let h = 0x811c9dc5;
  for (const b of bytes) {
    h ^= b;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(16).padStart(8, '0');
}
