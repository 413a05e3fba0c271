// Page logic around the plug-in's learning, the set-up on small screens and the colour mode that follows
// the system.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { EditorPage, call, until } from './support/editor-page.mjs';

describe('learning overlay', () => {
  let editor;
  // The steps that depend on each other run inside one evaluation, so a slow machine cannot let the
  // overlay's timers fire between them. With laterMs, one more look after that long on the page's own
  // timers: the page's timers run in the order they fall due, so every timer the steps armed for less has
  // run by then and none armed for more, however late a busy machine runs them.
  const steps = (scripts, laterMs = null) => editor.page.evaluate(([list, later]) => {
    const look = () => ({
      hidden: document.getElementById('learning-overlay').classList.contains('d-none'),
      text: document.getElementById('learning-progress').textContent,
      width: document.getElementById('learning-progress-fill').style.width,
      status: document.getElementById('learning-status').textContent
    });
    const seen = list.map((script) => {
      if (script === 'RESET') document.getElementById('btn-auto-eq').click();
      else (0, eval)(script);
      return look();
    });
    if (later === null) return seen;
    return new Promise((resolve) => setTimeout(() => resolve(seen.concat([look()])), later));
  }, [scripts, laterMs]);
  const overlay = async () => (await steps(['0']))[0];
  const progress = (pct) => call.SAMFD(-901, { msg: 'Learning compression parameters...', pct });
  const done = call.SAMFD(-900, { msg: 'done' });
  const learningText = 'Learning compression parameters...';
  const closed = async () => (await overlay()).hidden;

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
    const [, ended, later] = await steps([progress(50), done], 350);
    assert.deepEqual(ended, { hidden: false, text: '100%', width: '100%', status: learningText });
    assert.equal(later.hidden, false, 'closed sooner than 400 ms after the end');
    await until('the overlay has closed', closed);
  });

  it('RESET shows 0 % at once and asks the plug-in to learn again; a pending close does not end the new run', async () => {
    const start = await editor.postedCount();
    // Past the 400 ms of the finished run's close, well short of the new run's 3 s without news.
    const [, shown, later] = await steps([done, 'RESET'], 600);
    assert.equal(shown.hidden, false);
    assert.equal(shown.text, '0%');
    assert.equal(shown.width, '0%');
    assert.notEqual(shown.status, learningText, 'stale status of the finished run');
    assert.deepEqual(await editor.tagged(start), [{ tag: -900, ctrlTag: -1, text: '1' }]);
    assert.equal(later.hidden, false, 'the finished run closed the new one');
    const [next] = await steps([progress(30)]);
    assert.equal(next.text, '30%');
  });

  it('does not stay up when learning ends without a word (state restore, preset load)', async () => {
    const [shown, later] = await steps([progress(40)], 2700);
    assert.equal(shown.hidden, false);
    assert.equal(later.hidden, false, 'closed sooner than 3 s without news');
    await until('the overlay has closed without news', closed);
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
