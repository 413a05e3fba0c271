// The page side of the script bridge and the page logic: what the plug-in's calls do to the page and what
// the page posts back.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { EditorPage, call, plugInfo, normalised, PARAMS } from './support/editor-page.mjs';

describe('page bridge', () => {
  let editor;
  before(async () => { editor = await EditorPage.launch(); });
  after(async () => {
    assert.deepEqual(editor.outsideRequests, [], 'the document made a network request');
    await editor.close();
  });

  it('loads quietly: nothing posted, overlay hidden, light theme, knobs at their lowest', async () => {
    const state = await editor.page.evaluate(() => ({
      posted: window.__tpPosted.length,
      overlayHidden: document.getElementById('learning-overlay').classList.contains('d-none'),
      theme: document.documentElement.getAttribute('data-bs-theme'),
      ready: setupReady
    }));
    assert.deepEqual(state, { posted: 0, overlayHidden: true, theme: 'light', ready: false });

    // The parameter list alone builds the controls; values follow later.
    await editor.run(call.SPVFD(4, normalised(4, -6)), call.SCVFD(108, 5));
    await editor.run(call.SAMFD(-1, { id: 'params', params: PARAMS }));
    await editor.page.waitForFunction(() => setupReady === true);
    await editor.settle();
    const after = await editor.page.evaluate(() => ({
      knob: document.querySelector('#knob-eq-amount .rotator').style.transform,
      gain: document.getElementById('output-gain-val').value,
      lit: document.querySelectorAll('#gain-reduction .meter-on').length,
      controls: controls.length
    }));
    assert.equal(after.knob, 'rotate(-135deg)');
    // The queued value was applied after set-up, without going back to the plug-in.
    assert.equal(after.gain, '-6');
    assert.equal(after.controls, 8);
    assert.deepEqual(await editor.posted(), []);
  });

  it('applies the opening sequence and never echoes plug-in values', async () => {
    await editor.run(
      [0, 1, 2, 3, 4].map((i) => call.SPVFD(i, normalised(i, [0, 75, 150, 0, 3.5][i]))),
      call.SAMFD(-2, plugInfo()), call.SAMFD(200, []), call.SAMFD(-900, { msg: 'done' }));
    await editor.settle();
    const state = await editor.page.evaluate(() => ({
      fat: document.getElementById('btnradio1').checked,
      glue: document.getElementById('btnradio2').checked,
      comp: document.getElementById('knob-compression-amount-val').value,
      eq: document.getElementById('knob-eq-amount-val').value,
      gain: document.getElementById('output-gain-val').value,
      eqAngle: document.querySelector('#knob-eq-amount .rotator').style.transform
    }));
    assert.deepEqual(state, { fat: true, glue: false, comp: '75', eq: '150', gain: '3.5', eqAngle: 'rotate(67.5deg)' });
    assert.deepEqual(await editor.posted(), []);
  });

  it('stops at a payload that is not JSON and keeps working', async () => {
    const before = await editor.page.evaluate(() => document.plugInfo.version);
    await assert.rejects(editor.run(`SAMFD(-2, 9, "${Buffer.from('not json').toString('base64')}")`));
    assert.equal(await editor.page.evaluate(() => document.plugInfo.version), before);
    await editor.run(call.SPVFD(1, 0.2));
    assert.equal(await editor.page.evaluate(() => document.getElementById('knob-compression-amount-val').value), '20');
  });

  it('shows outside text as text, never as markup', async () => {
    const markup = '<img src=x onerror="window.__pwned=1">';
    await editor.run(
      call.SAMFD(-2, plugInfo({ version: markup, copyright: markup, buildDate: markup, trackname: markup })),
      call.SAMFD(200, [markup]),
      call.SAMFD(-901, { msg: markup, pct: 10 }));
    await editor.settle();
    const state = await editor.page.evaluate(() => ({
      images: document.querySelectorAll('#aboutModal img:not(.about-logo), #presets img, #learning-status img').length,
      version: document.querySelector('[data-plugin-info="version"]').textContent,
      option: document.querySelector('#presets .user-preset').textContent,
      status: document.getElementById('learning-status').textContent,
      pwned: window.__pwned
    }));
    assert.deepEqual(state, { images: 0, version: markup, option: markup, status: markup, pwned: undefined });
    await editor.run(call.SAMFD(-900, { msg: 'done' }));
  });

  it('shows something sensible for fields the plug-in does not send', async () => {
    const info = plugInfo();
    delete info.factoryPresets;
    await editor.run(call.SAMFD(-2, info), call.SAMFD(200, ['Mine']));
    const state = await editor.page.evaluate(() => ({
      text: document.querySelector('#aboutModal .about-text').textContent.replace(/\s+/g, ' ').trim(),
      options: Array.from(document.getElementById('presets').options).map((o) => o.textContent)
    }));
    assert.match(state.text, /^Version 1\.1\.1 © 2026 Tarnel Built on Dec 14 2026 Made with/);
    assert.doesNotMatch(state.text, /undefined|\{plugInfo/);
    // Without factory names the list still offers the user's presets.
    assert.deepEqual(state.options, ['Factory Presets', 'User Presets', 'Mine']);
  });

  it('lists presets and sends one message per choice, names outside Latin-1 intact both ways', async () => {
    const names = ['Größe – Bus', '日本語のミックス', 'Drums 🥁'];
    await editor.run(call.SAMFD(-2, plugInfo()), call.SAMFD(200, names));
    const options = await editor.page.evaluate(() => Array.from(document.getElementById('presets').options)
      .map((o) => [o.textContent, o.className, o.disabled]));
    assert.deepEqual(options, [
      ['Factory Presets', 'preset-heading', true], ['Empty', 'factory-preset', false],
      ['User Presets', 'preset-heading', true], ...names.map((n) => [n, 'user-preset', false])
    ]);

    const start = await editor.postedCount();
    for (let round = 0; round < 3; round++) {
      await editor.page.evaluate(() => bootstrap.Modal.getOrCreateInstance(document.getElementById('loadPresetModal')).show());
      await editor.page.waitForSelector('#loadPresetModal.show');
      await editor.page.evaluate(() => bootstrap.Modal.getOrCreateInstance(document.getElementById('loadPresetModal')).hide());
      await editor.page.waitForSelector('#loadPresetModal', { state: 'hidden' });
    }
    await editor.page.evaluate(() => bootstrap.Modal.getOrCreateInstance(document.getElementById('loadPresetModal')).show());
    await editor.page.waitForSelector('#loadPresetModal.show');
    await editor.page.selectOption('#presets', names[1]);
    await editor.page.waitForSelector('#loadPresetModal', { state: 'hidden' });
    await editor.page.evaluate(() => bootstrap.Modal.getOrCreateInstance(document.getElementById('loadPresetModal')).show());
    await editor.page.waitForSelector('#loadPresetModal.show');
    await editor.page.selectOption('#presets', 'Empty');
    await editor.page.waitForSelector('#loadPresetModal', { state: 'hidden' });

    await editor.page.evaluate(() => bootstrap.Modal.getOrCreateInstance(document.getElementById('savePresetModal')).show());
    await editor.page.waitForSelector('#savePresetModal.show');
    await editor.page.fill('#presetName', names[2]);
    await editor.page.click('#savePresetModalOk');
    await editor.page.waitForSelector('#savePresetModal', { state: 'hidden' });

    assert.deepEqual(await editor.tagged(start), [
      { tag: 101, ctrlTag: -1, text: names[1] },
      { tag: 100, ctrlTag: -1, text: 'Empty' },
      { tag: 102, ctrlTag: -1, text: names[2] }
    ]);
  });

  it('switches the colour mode from the record and from the about box', async () => {
    await editor.run(call.SAMFD(-2, plugInfo({ dark: 2 })));
    const dark = await editor.page.evaluate(() => ({
      theme: document.documentElement.getAttribute('data-bs-theme'),
      background: getComputedStyle(document.body).backgroundColor,
      logo: getComputedStyle(document.querySelector('.footer-logo')).filter,
      maker: getComputedStyle(document.querySelector('.tarnel-logo')).filter
    }));
    assert.deepEqual(dark, { theme: 'dark', background: 'rgb(34, 34, 34)', logo: 'invert(1)', maker: 'none' });

    const start = await editor.postedCount();
    await editor.page.click('.logo-button');
    await editor.page.waitForSelector('#aboutModal.show');
    assert.equal(await editor.page.inputValue('#dark'), '2');
    await editor.page.selectOption('#dark', '1');
    assert.equal(await editor.page.evaluate(() => document.documentElement.getAttribute('data-bs-theme')), 'light');
    assert.equal(await editor.page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)');
    await editor.page.click('#aboutModalOk');
    await editor.page.waitForSelector('#aboutModal', { state: 'hidden' });
    await editor.page.click('.logo-button');
    await editor.page.waitForSelector('#aboutModal.show');
    assert.equal(await editor.page.inputValue('#dark'), '1');
    await editor.page.selectOption('#dark', '2');
    await editor.page.click('#aboutModalOk');
    await editor.page.waitForSelector('#aboutModal', { state: 'hidden' });
    assert.deepEqual(await editor.tagged(start), [
      { tag: 999, ctrlTag: -1, text: '{"dark":"1"}' },
      { tag: 999, ctrlTag: -1, text: '{"dark":"2"}' }
    ]);
    await editor.run(call.SAMFD(-2, plugInfo({ dark: 1 })));
  });

  it('sends a size that keeps the proportions from the resize grip', async () => {
    const start = await editor.postedCount();
    const grip = await editor.page.locator('#resize-grip').boundingBox();
    await editor.page.mouse.move(grip.x + 40, grip.y + 40);
    await editor.page.mouse.down();
    await editor.page.mouse.move(100, 100);
    await editor.page.mouse.move(700, 300);
    await editor.page.mouse.up();
    await editor.page.mouse.move(790, 590);
    const sizes = (await editor.tagged(start)).map((m) => [m.tag, JSON.parse(m.text)]);
    assert.deepEqual(sizes, [[-99, { x: 400, y: 300 }], [-99, { x: 700, y: 525 }]]);
  });
});
