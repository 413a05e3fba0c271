// Page logic around the plug-in's learning, the set-up on small screens and the colour mode that follows
// the system.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { EditorPage, call } from './support/editor-page.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('learning overlay', () => {
  let editor;
  // The steps that depend on each other run inside one evaluation, so a slow machine cannot let the
  // overlay's timers fire between them.
  const steps = (scripts) => editor.page.evaluate((list) => list.map((script) => {
    if (script === 'RESET') document.getElementById('btn-auto-eq').click();
    else (0, eval)(script);
    return {
      hidden: document.getElementById('learning-overlay').classList.contains('d-none'),
      text: document.getElementById('learning-progress').textContent,
      width: document.getElementById('learning-progress-fill').style.width,
      status: document.getElementById('learning-status').textContent
    };
  }), scripts);
  const overlay = async () => (await steps(['0']))[0];
  const progress = (pct) => call.SAMFD(-901, { msg: 'Learning compression parameters...', pct });
  const done = call.SAMFD(-900, { msg: 'done' });
  const learningText = 'Learning compression parameters...';

  before(async () => {
    editor = await EditorPage.launch();
    await editor.open({ learning: true });
  });
  after(async () => { await editor.close(); });

  it('shows progress: 0 % first, then the rounded value, never above 100 %', async () => {
    const seen = await steps([progress(17.5), progress(47.5), progress(140)]);
    assert.deepEqual(seen, [
      { hidden: false, text: '0%', width: '0%', status: learningText },
      { hidden: false, text: '48%', width: '47.5%', status: learningText },
      { hidden: false, text: '100%', width: '100%', status: learningText }
    ]);
    // A picture for people, mid-way through a run.
    await editor.run(progress(62.4));
    await editor.screenshot('learning-overlay');
  });

  it('closes 400 ms after the end of learning', async () => {
    const [, ended] = await steps([progress(50), done]);
    assert.deepEqual(ended, { hidden: false, text: '100%', width: '100%', status: learningText });
    await sleep(600);
    assert.equal((await overlay()).hidden, true);
  });

  it('RESET shows 0 % at once and asks the plug-in to learn again; a pending close does not end the new run', async () => {
    const start = await editor.postedCount();
    const [, shown] = await steps([done, 'RESET']);
    assert.equal(shown.hidden, false);
    assert.equal(shown.text, '0%');
    assert.equal(shown.width, '0%');
    assert.notEqual(shown.status, learningText, 'stale status of the finished run');
    assert.deepEqual(await editor.tagged(start), [{ tag: -900, ctrlTag: -1, text: '1' }]);
    await sleep(600);
    const [still, next] = await steps(['0', progress(30)]);
    assert.equal(still.hidden, false, 'the finished run closed the new one');
    assert.equal(next.text, '30%');
  });

  it('does not stay up when learning ends without a word (state restore, preset load)', async () => {
    await editor.run(progress(40));
    assert.equal((await overlay()).hidden, false);
    await sleep(3400);
    assert.equal((await overlay()).hidden, true);
  });
});

describe('page set-up on a small screen', () => {
  it('asks for 800 x 600 once at set-up', async () => {
    const editor = await EditorPage.launch({ screen: { width: 1024, height: 768 } });
    try {
      await editor.open();
      assert.deepEqual(await editor.tagged(), [{ tag: -99, ctrlTag: -1, text: '{"x":800,"y":600}' }]);
    } finally {
      await editor.close();
    }
  });
});

describe('colour mode 0', () => {
  it('follows the clock when the web view has no colour-scheme preference', async () => {
    const editor = await EditorPage.launch();
    try {
      // A web view that answers neither colour-scheme query.
      await editor.page.evaluate(() => {
        window.matchMedia = (query) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} });
      });
      const themes = [];
      for (const hour of [19, 7, 6, 18, 0]) {
        await editor.page.clock.setFixedTime(new Date(2026, 11, 14, hour, 0, 0));
        await editor.page.evaluate(() => handleUIModeChange('0'));
        themes.push([hour, await editor.page.evaluate(() => document.documentElement.getAttribute('data-bs-theme'))]);
      }
      assert.deepEqual(themes, [[19, 'dark'], [7, 'light'], [6, 'dark'], [18, 'light'], [0, 'dark']]);
      // Any other mode leaves the theme as it is.
      await editor.page.evaluate(() => handleUIModeChange(7));
      assert.equal(await editor.page.evaluate(() => document.documentElement.getAttribute('data-bs-theme')), 'dark');
    } finally {
      await editor.close();
    }
  });
});
