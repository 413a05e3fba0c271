// The note the page shows when the plug-in could not save a preset or the preferences.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { EditorPage, call } from './support/editor-page.mjs';

describe('failed saves', () => {
  let editor;
  // The note as it stands after the plug-in's scripts, read in the same evaluation: the note hides itself
  // after a few seconds, which a busy machine could otherwise let pass before the look.
  const note = (...scripts) => editor.page.evaluate((list) => {
    list.forEach((script) => (0, eval)(script));
    const box = document.getElementById('save-failure');
    const rect = box.getBoundingClientRect();
    return {
      hidden: box.classList.contains('d-none') || rect.height === 0,
      text: document.getElementById('save-failure-text').textContent,
      onTop: document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2)?.closest('#save-failure') === box
    };
  }, scripts);

  before(async () => {
    editor = await EditorPage.launch();
    await editor.open();
  });
  after(async () => { await editor.close(); });

  it('is hidden until the plug-in reports a failure', async () => {
    assert.equal((await note()).hidden, true);
  });

  it('names the preset that could not be written, as text, above the page', async () => {
    const shown = await note(call.SAMFD(201, { what: 'preset', reason: 'write', name: '<b>Drums</b>' }));
    assert.equal(shown.hidden, false);
    assert.equal(shown.text, 'The preset "<b>Drums</b>" could not be saved.');
    assert.equal(shown.onTop, true);
    assert.equal(await editor.page.evaluate(() => document.querySelector('#save-failure b')), null);
    await editor.screenshot('save-failure');
  });

  it('tells a refused name and a failed preferences save apart; the close button hides it', async () => {
    assert.equal((await note(call.SAMFD(201, { what: 'preset', reason: 'name', name: 'CON' }))).text,
      'The preset "CON" was not saved: that name cannot be a file name.');
    const shown = await note(call.SAMFD(201, { what: 'preferences', reason: 'write' }));
    assert.deepEqual([shown.hidden, shown.text], [false, 'The preferences could not be saved.']);
    await editor.page.click('#save-failure-close');
    assert.equal((await note()).hidden, true);
  });

  it('ignores a report that is not a record', async () => {
    await editor.run(call.SAMFD(201, [1, 2]), call.SAMFD(201, '"text"'));
    assert.equal((await note()).hidden, true);
    assert.deepEqual(editor.consoleErrors, []);
  });
});
