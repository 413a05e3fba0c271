// tarnel-page-link on its own, without a browser: it survives bad lines and ends with its input, so a test
// that dies never leaves it running.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { until } from '../page/support/wait.mjs';
import { PluginProcess } from './support/plugin-process.mjs';

// Stands in for the page: scripts are counted, not run. The link hands them over as a list with the function
// that runs them, which answers with the failures.
function countingPage() {
  const page = { scripts: [], onMessage: null };
  page.page = { evaluate: async (run, scripts) => { page.scripts.push(...scripts); return []; } };
  return page;
}

describe('tarnel-page-link', () => {
  it('answers bad lines with an error and carries on', { timeout: 20000 }, async () => {
    const page = countingPage();
    const plugin = PluginProcess.start(page);
    try {
      await plugin.waitForEvent('opened');
      const lines = ['not json', '[1,2]', '{"page": 5}', '{"cmd": "launch"}', '{"cmd": "param", "index": 99}',
        '{"cmd": "set-param", "index": 0}', '{"page": "{\\"msg\\": \\"SPVFUI\\", \\"paramIdx\\": \\"0\\"}"}',
        '{"page": "kp32"}'];
      for (const line of lines) plugin.child.stdin.write(line + '\n');
      const errors = () => plugin.events.filter((e) => e.error).length + plugin.replies.filter((r) => r.error).length;
      // Six lines fail at the tool; the last two are the dispatcher's to drop, silently.
      const { params } = await plugin.request({ cmd: 'params' });
      assert.equal(errors(), 6);
      assert.deepEqual(params.map((p) => p.value), [1, 50, 100, 0, 0]);
      assert.equal(params.length, 5);
      // Unknown commands name themselves; an index out of range is refused.
      await assert.rejects(plugin.request({ cmd: 'launch' }), /unknown command/);
      await assert.rejects(plugin.request({ cmd: 'param', index: 99 }), /no parameter/);
      // A sane page message still reaches the plug-in afterwards.
      page.onMessage(JSON.stringify({ msg: 'SPVFUI', paramIdx: 1, value: 0.25 }));
      const reply = await plugin.request({ cmd: 'param', index: 1 });
      assert.equal(reply.value, 25);
      assert.ok(page.scripts.some((s) => s.startsWith('SAMFD(-1, ')), 'no parameter list was sent');
    } finally {
      await plugin.stop();
    }
  });

  it('ends when its input ends', { timeout: 20000 }, async () => {
    const plugin = PluginProcess.start(countingPage());
    try {
      await plugin.waitForEvent('opened');
      plugin.child.stdin.end();
      await until('the tool has exited', () => plugin.exited, 10000);
      assert.deepEqual(plugin.exited, { code: 0, signal: null });
    } finally {
      await plugin.stop();
    }
  });
});
