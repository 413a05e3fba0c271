// Waiting for a condition with a deadline, for the browser and end-to-end tests: a machine busy with other
// work stretches the page's timers, transitions and frames and the plug-in process's ticks many times over,
// so a test waits for what it needs rather than for a fixed time.

import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';

// How long a test waits before it gives up: generous, since a wait that ends early costs nothing.
export const WAIT_MS = 20000;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls check (sync or async) until it returns a truthy value, which it returns; the failure names what was
// awaited and the last value seen.
export async function until(what, check, timeoutMs = WAIT_MS) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const last = await check();
    if (last) return last;
    if (Date.now() > end) {
      throw new Error(`timed out after ${timeoutMs} ms waiting until ${what}; last seen: ${JSON.stringify(last)}`);
    }
    await pause(25);
  }
}

// Polls read until it gives the expected value; past the deadline it fails as assert.deepEqual does, with
// the difference to the last value seen.
export async function untilEqual(what, read, expected, timeoutMs = WAIT_MS) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const last = await read();
    if (isDeepStrictEqual(last, expected)) return last;
    if (Date.now() > end) assert.deepEqual(last, expected, `timed out after ${timeoutMs} ms waiting until ${what}`);
    await pause(25);
  }
}
