// Page logic around the plug-in's learning, the set-up on small screens and the colour mode that follows
// the system.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { EditorPage, call } from './support/editor-page.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('learning overlay', () => {
  let editor;
  const overlay = () => editor.page.evaluate(() => ({
    hidden: document.getElementById('learning-overlay').classList.contains('d-none'),
    text: document.getElementById('learning-progress').textContent,
    width: document.getElementById('learning-progress-fill').style.width,
    status: document.getElementById('learning-status').textContent
  }));
  before(async () => {
    editor = await EditorPage.launch();
    await editor.open({ learning: true });
  });
  after(async () => { await editor.close(); });

  it('shows progress: 0 % first, then the rounded value, never above 100 %', async () => {
    const progress = (pct) => call.SAMFD(-901, { msg: 'Learning compression parameters...', pct });
    await editor.run(progress(17.5));
    assert.deepEqual(await overlay(), { hidden: false, text: '0%', width: '0%', status: 'Learning compression parameters...' });
    await editor.run(progress(47.5));
    assert.equal((await overlay()).text, '48%');
    await editor.screenshot('learning-overlay');
    await editor.run(progress(140));
    assert.deepEqual((await overlay()).text, '100%');
  });

  it('closes 400 ms after the end of learning', async () => {
    await editor.run(call.SAMFD(-900, { msg: 'done' }));
    assert.deepEqual(await overlay(), { hidden: false, text: '100%', width: '100%', status: 'Learning compression parameters...' });
    await sleep(600);
    assert.equal((await overlay()).hidden, true);
  });

  it('RESET shows 0 % at once and asks the plug-in to learn again; a pending close does not end the new run', async () => {
    await editor.run(call.SAMFD(-900, { msg: 'done' }));
    const start = await editor.postedCount();
    await editor.page.click('#btn-auto-eq');
    const shown = await overlay();
    assert.equal(shown.hidden, false);
    assert.equal(shown.text, '0%');
    assert.equal(shown.width, '0%');
    assert.notEqual(shown.status, 'Learning compression parameters...', 'stale status of the finished run');
    assert.deepEqual(await editor.tagged(start), [{ tag: -900, ctrlTag: -1, text: '1' }]);
    await sleep(600);
    assert.equal((await overlay()).hidden, false, 'the finished run closed the new one');
    await editor.run(call.SAMFD(-901, { msg: 'Learning compression parameters...', pct: 30 }));
    assert.equal((await overlay()).text, '30%');
  });

  it('does not stay up when learning ends without a word (state restore, preset load)', async () => {
    await editor.run(call.SAMFD(-901, { msg: 'Learning compression parameters...', pct: 40 }));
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
