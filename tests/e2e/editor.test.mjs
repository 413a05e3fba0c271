// The editor end to end: the real plug-in (tarnel-page-link: the plug-in class on the minimal host with a
// recording web view) on one side, the editor page in chromium on the other. The plug-in's scripts run in
// the page and the page's messages reach the plug-in's dispatcher, so what the page shows is what the
// plug-in sent and what the user does reaches the plug-in.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { EditorPage, WAIT_MS, documentPath, until } from '../page/support/editor-page.mjs';
import { PluginProcess, fnv1a32 } from './support/plugin-process.mjs';

const LEARNING_TEXT = 'Learning compression parameters...';

describe('editor end to end', () => {
  let editor = null;
  let plugin = null;

  // What the page shows once it has run every script the plug-in sent so far: on a busy machine the page
  // can fall behind the plug-in's 50 ms tick, and a check must not read a page that lags.
  const onPage = async (fn, arg) => {
    await plugin.sync(20000);
    return editor.page.evaluate(fn, arg);
  };
  const overlayState = () => onPage(() => ({
    hidden: document.getElementById('learning-overlay').classList.contains('d-none'),
    text: document.getElementById('learning-progress').textContent,
    status: document.getElementById('learning-status').textContent
  }));

  before(async () => {
    editor = await EditorPage.launch();
    plugin = PluginProcess.start(editor, ['--rate', '48000', '--block', '512', '--speed', '8']);
    await plugin.waitForEvent('opened', 15000);
    await plugin.sync();
    // Every change of the learning overlay, from here on, for the learning test to read back.
    await editor.page.evaluate(() => {
      const overlay = document.getElementById('learning-overlay');
      const progress = document.getElementById('learning-progress');
      const log = [];
      const record = () => {
        const entry = { hidden: overlay.classList.contains('d-none'), text: progress.textContent };
        const lastEntry = log[log.length - 1];
        if (!lastEntry || lastEntry.hidden !== entry.hidden || lastEntry.text !== entry.text) log.push(entry);
      };
      record();
      const observer = new MutationObserver(record);
      observer.observe(overlay, { attributes: true, attributeFilter: ['class'] });
      observer.observe(progress, { childList: true, characterData: true, subtree: true });
      window.__overlayLog = log;
    });
  });

  after(async () => {
    // Both processes go, whatever happened above.
    try {
      if (plugin) await plugin.stop();
    } finally {
      if (editor) await editor.close();
    }
  });

  it('opening the editor shows the parameter list and the plug-in\'s values', { timeout: 45000 }, async () => {
    const doc = plugin.events.find((e) => e.event === 'document');
    assert.ok(doc, 'the plug-in loaded no document into its web view');
    const bytes = fs.readFileSync(documentPath());
    assert.equal(doc.loads, 1);
    assert.deepEqual([doc.bytes, doc.fnv1a], [bytes.length, fnv1a32(bytes)],
      'the plug-in loads another document than the page under test');

    await until('the page has set up its controls', () => onPage(() => setupReady === true));
    const { params } = await plugin.request({ cmd: 'params' });
    const shown = await editor.page.evaluate(() => ({
      list: parameters.map((p) => ({ id: p.id, name: p.name, min: p.min, max: p.max, type: p.type })),
      fat: document.getElementById('btnradio1').checked,
      glue: document.getElementById('btnradio2').checked,
      compression: document.getElementById('knob-compression-amount-val').value,
      eq: document.getElementById('knob-eq-amount-val').value,
      output: document.getElementById('output-gain-val').value,
      bypass: document.getElementById('btn-bypass').classList.contains('on'),
      title: document.title
    }));
    assert.deepEqual(shown.list.map((p) => p.name), params.map((p) => p.name));
    assert.deepEqual(shown.list.map((p) => [p.id, p.type, p.min, p.max]), [
      [0, 'enum', 0, 1], [1, 'float', 0, 100], [2, 'float', 0, 200], [3, 'bool', 0, 1], [4, 'float', -60, 12]
    ]);
    const value = (i) => params[i].value;
    assert.deepEqual([shown.fat, shown.glue], [value(0) === 0, value(0) === 1], 'compression type radios');
    assert.equal(Number(shown.compression), value(1));
    assert.equal(Number(shown.eq), value(2));
    assert.equal(shown.bypass, value(3) === 1);
    assert.equal(Number(shown.output), value(4));
  });

  it('the learning overlay shows the plug-in\'s progress and closes when learning ends', { timeout: 45000 }, async () => {
    let status = await plugin.request({ cmd: 'learn-status' });
    assert.equal(status.learning, true, 'a new instance learns from its first audio');
    await until('the overlay is shown while the plug-in learns', async () => !(await overlayState()).hidden);

    // Two seconds of audio: part of the way.
    const since = plugin.events.length;
    await plugin.request({ cmd: 'audio', seconds: 2 });
    await plugin.waitForEvent('audio-done', 15000, since);
    await plugin.request({ cmd: 'tick' });
    await plugin.sync();
    status = await plugin.request({ cmd: 'learn-status' });
    assert.equal(status.learning, true, 'two seconds should not finish learning');
    assert.ok(status.progress > 0 && status.progress < 100, `progress ${status.progress}`);
    const mid = await overlayState();
    assert.deepEqual(mid, { hidden: false, text: `${Math.round(status.progress)}%`, status: LEARNING_TEXT });
    await editor.screenshot('e2e-learning');

    // Enough audio to finish; the page closes the overlay on the plug-in's "done".
    await plugin.request({ cmd: 'audio', seconds: 20 });
    await until('the plug-in has finished learning',
      async () => !(await plugin.request({ cmd: 'learn-status' })).learning, 20000);
    await until('the overlay has closed', async () => (await overlayState()).hidden);
    const log = await editor.page.evaluate(() => window.__overlayLog.slice());
    const shownPercents = log.filter((e) => !e.hidden).map((e) => parseInt(e.text, 10));
    assert.ok(shownPercents.some((p) => p > 0 && p < 100), `no progress in between: ${JSON.stringify(log)}`);
    const last = log[log.length - 1];
    const beforeLast = log[log.length - 2];
    assert.deepEqual([beforeLast, last], [{ hidden: false, text: '100%' }, { hidden: true, text: '100%' }],
      `the overlay did not close from 100 %: ${JSON.stringify(log.slice(-5))}`);
    // It stays closed while the plug-in ticks on: counted in the plug-in's ticks (50 ms each), not in time a
    // busy machine may give it none of.
    const { ticks } = await plugin.request({ cmd: 'learn-status' });
    await until('the plug-in has ticked eight more times',
      async () => (await plugin.request({ cmd: 'learn-status' })).ticks >= ticks + 8);
    assert.equal((await overlayState()).hidden, true);
  });

  it('clicking GLUE sets parameter 0 in the plug-in', { timeout: 45000 }, async () => {
    // The host first switches to FAT; the page hears of it through the plug-in's tick.
    await plugin.request({ cmd: 'set-param', index: 0, value: 0 });
    await until('the page shows FAT after the host chose it',
      () => onPage(() => document.getElementById('btnradio1').checked));
    assert.equal((await plugin.request({ cmd: 'param', index: 0 })).value, 0);

    const before = await editor.postedCount();
    // The learning overlay covers the controls while the plug-in learns; by now learning has ended.
    await editor.page.click('label[for="btnradio2"]', { timeout: WAIT_MS });
    const reply = await until('parameter 0 of the plug-in is GLUE (1)', async () => {
      const r = await plugin.request({ cmd: 'param', index: 0 });
      return r.value === 1 ? r : false;
    });
    assert.equal(reply.name, 'Compression Type');
    const posted = (await editor.posted(before)).filter((m) => m.msg === 'SPVFUI');
    assert.deepEqual(posted.map((m) => [m.paramIdx, m.value]), [[0, 1]]);
    const { pageMessages } = await plugin.sync();
    assert.ok(pageMessages >= 1, 'the dispatcher received none of the page\'s messages');
  });

  it('the spectrum chart draws the plug-in\'s 31 band gains', { timeout: 45000 }, async () => {
    const since = plugin.events.length;
    await plugin.request({ cmd: 'audio', seconds: 1 });
    await plugin.waitForEvent('audio-done', 15000, since);
    // The audio has stopped: the next tick sends what the plug-in holds now.
    await plugin.request({ cmd: 'tick' });
    await plugin.sync();
    await editor.chartDrawn();
    const spectrum = await plugin.request({ cmd: 'spectrum' });
    assert.equal(spectrum.valid, true);
    assert.equal(spectrum.eq.length, 31);
    assert.ok(spectrum.eq.some((g) => Math.abs(g) > 0.1), 'the equaliser has not moved: nothing to see');

    const layer = await editor.page.evaluate(() => {
      const chart = document.chart;
      const l = chart._spectrumLayers.eq;
      const clamp = (v) => Math.min(6, Math.max(-6, v));
      return {
        count: l.count,
        values: l.decayData.map((d) => d.value),
        freqs: Array.from(l.frequencies || []),
        points: Array.from(l.points),
        expected: Array.from({ length: l.count }, (_, i) => [chart._freqToX(l.frequencies[i]), chart._dbToY(clamp(l.decayData[i].value), l.scaleId)])
      };
    });
    assert.equal(layer.count, 31);
    assert.deepEqual(layer.values, spectrum.eq, 'the chart holds other gains than the plug-in');
    assert.deepEqual(layer.freqs, spectrum.freqs);
    layer.expected.forEach(([x, y], i) => {
      assert.ok(Math.abs(layer.points[2 * i] - x) < 1e-3 && Math.abs(layer.points[2 * i + 1] - y) < 1e-3,
        `band ${i} (${spectrum.freqs[i]} Hz) is drawn at ${layer.points.slice(2 * i, 2 * i + 2)}, not at ${[x, y]}`);
    });
    // The x positions rise with the band centres, across the plot.
    for (let i = 1; i < 31; i++) assert.ok(layer.points[2 * i] > layer.points[2 * i - 2]);

    // The curve is on the canvas: the strongest alpha near a band inside the scale.
    const band = spectrum.eq.findIndex((g) => Math.abs(g) < 5);
    const alpha = await editor.page.evaluate(([cx, cy]) => {
      const source = document.chart._glCanvas;
      const copy = document.createElement('canvas');
      copy.width = source.width;
      copy.height = source.height;
      const ctx = copy.getContext('2d');
      ctx.drawImage(source, 0, 0);
      const dpr = document.chart._dpr;
      let best = 0;
      for (let dy = -3; dy <= 3; dy++) {
        best = Math.max(best, ctx.getImageData(Math.round(cx * dpr), Math.round((cy + dy) * dpr), 1, 1).data[3] / 255);
      }
      return best;
    }, layer.expected[band]);
    assert.ok(alpha > 0.5, `no curve drawn at band ${band}: alpha ${alpha}`);
    await editor.screenshot('e2e-editor');
  });

  it('made no network request, raised no page error and evaluated every script', { timeout: 10000 }, async () => {
    await plugin.sync();
    assert.deepEqual(editor.outsideRequests, []);
    assert.deepEqual(editor.pageErrors, []);
    assert.deepEqual(plugin.link.errors, []);
    assert.deepEqual(plugin.events.filter((e) => e.error || e.unparsed), []);
  });
});
