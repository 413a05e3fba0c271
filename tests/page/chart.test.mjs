// The spectrum chart: grid, coordinates, downsampling, the trail, pause and the tooltip.

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { EditorPage, call, until } from './support/editor-page.mjs';
import { BAND_FREQS, bandGains } from './support/spectrum.mjs';

// Reads one pixel of the curve canvas at CSS coordinates inside the chart: [r, g, b, a] with a in 0..1.
function pixelAt(page, x, y) {
  return page.evaluate(([cx, cy]) => {
    const source = document.chart._glCanvas;
    const copy = document.createElement('canvas');
    copy.width = source.width;
    copy.height = source.height;
    const ctx = copy.getContext('2d');
    ctx.drawImage(source, 0, 0);
    const dpr = document.chart._dpr;
    const d = ctx.getImageData(Math.round(cx * dpr), Math.round(cy * dpr), 1, 1).data;
    return [d[0], d[1], d[2], d[3] / 255];
  }, [x, y]);
}

// The strongest alpha in a small column around a point, so a one-pixel line is found despite rounding.
async function strongestAround(page, x, y) {
  let best = 0;
  for (let dy = -3; dy <= 3; dy++) best = Math.max(best, (await pixelAt(page, x, y + dy))[3]);
  return best;
}

describe('spectrum chart', () => {
  let editor;
  before(async () => {
    editor = await EditorPage.launch();
    await editor.open();
  });
  after(async () => {
    assert.deepEqual(editor.outsideRequests, []);
    assert.deepEqual(editor.pageErrors, []);
    await editor.close();
  });

  it('draws the grid with labels and the dB step for a -6 to 6 dB scale', async () => {
    const grid = await editor.page.evaluate(() => {
      const chart = document.chart;
      const texts = [];
      const ctx = chart._ctx;
      const fillText = ctx.fillText;
      ctx.fillText = function (text, x, y) {
        texts.push([String(text), Math.round(x), Math.round(y), ctx.font]);
        return fillText.apply(this, arguments);
      };
      chart._drawGrid();
      ctx.fillText = fillText;
      return { texts, step: chart._calculateDbStep(), height: chart._cssHeight(), usesWebGL: !!chart._gl };
    });
    assert.ok(grid.usesWebGL, 'the curves are drawn with WebGL');
    assert.equal(grid.step, 3);
    const labels = grid.texts.map((t) => t[0]);
    assert.deepEqual(labels, ['100', '1K', '10K', '20', '20K', '6', '3', '0', '-3', '-6']);
    // Frequency labels near the bottom, dB labels right-aligned left of the plot.
    const h = grid.height;
    grid.texts.slice(0, 5).forEach((t) => assert.equal(t[2], Math.round(h - 12)));
    grid.texts.slice(5).forEach((t) => assert.equal(t[1], 35));
    assert.match(grid.texts[0][3], /^12px "Titillium Web", Arial, sans-serif/);
    const ys = grid.texts.slice(5).map((t) => t[2]);
    assert.deepEqual(ys, [30, 30 + (h - 60) / 4, 30 + (h - 60) / 2, 30 + 3 * (h - 60) / 4, h - 30].map(Math.round));
  });

  it('draws the 31 band gains at their centre frequencies, clamped to the scale', async () => {
    const gains = bandGains();
    gains[17] = 9; // 1 kHz far above the 6 dB top
    await editor.run(call.SAMFD(90, { eq: gains, freqs: BAND_FREQS }));
    await editor.chartDrawn();
    const layer = await editor.page.evaluate(() => {
      const l = document.chart._spectrumLayers.eq;
      return { count: l.count, points: Array.from(l.points), width: document.chart._cssWidth(), height: document.chart._cssHeight() };
    });
    assert.equal(layer.count, 31);
    const plotWidth = layer.width - 40 - 20;
    const x = (f) => 40 + (Math.log10(f) - Math.log10(20)) / 3 * plotWidth;
    const y = (dB) => 30 + (1 - (Math.min(6, Math.max(-6, dB)) + 6) / 12) * (layer.height - 60);
    BAND_FREQS.forEach((f, i) => {
      assert.ok(Math.abs(layer.points[2 * i] - x(f)) < 1e-3, `x of ${f} Hz`);
      assert.ok(Math.abs(layer.points[2 * i + 1] - y(gains[i])) < 1e-3, `y of ${f} Hz`);
    });
    assert.equal(Math.round(layer.points[35]), 30);
    // The curve is on screen where the 125 Hz band sits.
    assert.ok((await strongestAround(editor.page, x(125), y(gains[8]))) > 0.8);
    await editor.screenshot('chart');
  });

  it('reduces long data to about one point per pixel of the plot', async () => {
    const count = await editor.page.evaluate(() => {
      const element = document.getElementById('spectrum-chart');
      // 600 pixels inside the chart's 2-pixel border.
      element.style.flex = '0 0 604px';
      element.style.width = '604px';
      document.chart._updateCanvasSize();
      document.chart.addSpectrum('probe', { isDecayEnabled: false, isPeakHoldEnabled: false });
      const data = Array.from({ length: 4096 }, (_, i) => -60 + 20 * Math.sin(i / 50));
      document.chart.updateSpectrum('probe', data);
      const n = [document.chart._cssWidth(), document.chart._spectrumLayers.probe.count];
      document.chart.removeSpectrum('probe');
      element.style.flex = '';
      element.style.width = '';
      document.chart._updateCanvasSize();
      return n;
    });
    assert.deepEqual(count, [600, 540]);
  });

  it('keeps a still curve at full strength and fades a replaced one with the trail time', async () => {
    const flat = (dB) => BAND_FREQS.map(() => dB);
    const yOf = (dB) => editor.page.evaluate((d) => document.chart._dbToY(d), dB);
    const x = await editor.page.evaluate(() => document.chart._freqToX(1000));
    // The trail's own frame times tell how long the chart has drawn since the curve arrived.
    const sentAt = await editor.page.evaluate((script) => {
      (0, eval)(script);
      return performance.now();
    }, call.SAMFD(90, { eq: flat(3), freqs: BAND_FREQS }));
    await editor.waitInPage('the chart has drawn the still curve for a second',
      (t0) => document.chart._spectrumLayers.eq.lastFade - t0 >= 1000, sentAt);
    const y3 = await yOf(3);
    const strength = await strongestAround(editor.page, x, y3);
    assert.ok(strength > 0.9, `still curve faded to ${strength}`);
    // Replace the curve and freeze the picture at the first frame about 500 ms later; the frames' own times
    // tell how long the old curve has been fading.
    const fadedFrom = await editor.page.evaluate((script) => {
      const t0 = document.chart._spectrumLayers.eq.lastFade;
      (0, eval)(script);
      return t0;
    }, call.SAMFD(90, { eq: flat(-3), freqs: BAND_FREQS }));
    const fadedTo = await editor.waitInPage('the replaced curve has faded for half a second', (t0) => {
      const chart = document.chart;
      if (chart._spectrumLayers.eq.lastFade - t0 < 450) return false;
      chart.pause(true);
      return chart._spectrumLayers.eq.lastFade;
    }, fadedFrom);
    const old = (await strongestAround(editor.page, x, y3)) / strength;
    const expected = Math.exp(-(fadedTo - fadedFrom) / 500);
    assert.ok(Math.abs(old - expected) < 0.06,
      `old curve at ${old.toFixed(3)}, expected ${expected.toFixed(3)} after ${(fadedTo - fadedFrom).toFixed(0)} ms`);
    assert.ok((await strongestAround(editor.page, x, await yOf(-3))) > 0.9);
    await editor.page.evaluate(() => document.chart.pause(false));
  });

  it('changes nothing on screen while paused', async () => {
    const snapshot = () => editor.page.evaluate(() => document.chart._glCanvas.toDataURL());
    await editor.run(call.SAMFD(90, { eq: bandGains(), freqs: BAND_FREQS }));
    await editor.chartDrawn();
    await editor.page.evaluate(() => document.chart.pause(true));
    await editor.settle(2);
    const paused = await snapshot();
    await editor.run(call.SAMFD(90, { eq: bandGains((i) => -4 + i / 5), freqs: BAND_FREQS }));
    // Frames and time enough for a running chart to show the new curve.
    await editor.settle(5, 200);
    assert.equal(await snapshot(), paused);
    await editor.page.evaluate(() => document.chart.pause(false));
    await until('the chart draws again', async () => (await snapshot()) !== paused);
  });

  it('shows frequency and level under the pointer after half a second', async () => {
    await tooltipCases(editor);
  });
});

async function tooltipCases(editor) {
  // The text for exact positions of 2500 Hz and 440 Hz at 1.5 dB.
  const texts = await editor.page.evaluate(() => [2500, 440].map((f) =>
    document.chart._tooltipText(document.chart._freqToX(f), document.chart._dbToY(1.5))));
  assert.deepEqual(texts, ['2.5kHz, 1.5dB', '440Hz, 1.5dB']);

  // The pointer lands on whole pixels: the box shows the text of the pixel under it, not before 500 ms.
  const box = await editor.page.locator('#spectrum-chart').boundingBox();
  for (const f of [2500, 440]) {
    const point = await editor.page.evaluate((freq) => ({ x: document.chart._freqToX(freq), y: document.chart._dbToY(1.5) }), f);
    // Times are taken inside the page, so a slow machine cannot make the delay look shorter than it is.
    await editor.page.evaluate(() => {
      window.__moveAt = null;
      window.__shownAt = null;
      document.getElementById('spectrum-chart').addEventListener('mousemove', () => {
        if (window.__moveAt === null) window.__moveAt = performance.now();
      }, { once: true });
      const tip = document.querySelector('.chart-tooltip');
      new MutationObserver((records, observer) => {
        if (tip.style.display === 'block') { window.__shownAt = performance.now(); observer.disconnect(); }
      }).observe(tip, { attributes: true, attributeFilter: ['style'] });
    });
    await editor.page.mouse.move(Math.round(box.x + point.x), Math.round(box.y + point.y));
    await editor.page.waitForFunction(() => window.__shownAt !== null);
    const delay = await editor.page.evaluate(() => window.__shownAt - window.__moveAt);
    assert.ok(delay >= 450, `tooltip shown after ${delay} ms`);
    const shown = await editor.page.evaluate(([px, py]) => {
      const rect = document.getElementById('spectrum-chart').getBoundingClientRect();
      const tip = document.querySelector('.chart-tooltip');
      return { text: tip.textContent, expected: document.chart._tooltipText(px - rect.left, py - rect.top) };
    }, [Math.round(box.x + point.x), Math.round(box.y + point.y)]);
    assert.equal(shown.text, shown.expected);
    assert.match(shown.text, f === 2500 ? /^2\.5kHz, 1\.[45]dB$/ : /^4[34]\dHz, 1\.[45]dB$/);
  }
  await editor.page.mouse.move(box.x - 20, box.y - 5);
  assert.equal(await editor.page.evaluate(() => document.querySelector('.chart-tooltip').style.display), 'none');
}

describe('spectrum chart at device pixel ratio 2', () => {
  it('keeps the tooltip in CSS pixels and sharp backing stores', async () => {
    const editor = await EditorPage.launch({ deviceScaleFactor: 2 });
    try {
      await editor.open();
      const sizes = await editor.page.evaluate(() => ({
        dpr: document.chart._dpr,
        ratio: document.chart._glCanvas.width / document.getElementById('spectrum-chart').clientWidth
      }));
      assert.deepEqual(sizes, { dpr: 2, ratio: 2 });
      await tooltipCases(editor);
    } finally {
      await editor.close();
    }
  });
});

describe('spectrum chart without WebGL', () => {
  it('draws the curve on a plain canvas instead', async () => {
    const editor = await EditorPage.launch({
      initScript: () => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
        };
      }
    });
    try {
      await editor.open();
      const gains = bandGains();
      await editor.run(call.SAMFD(90, { eq: gains, freqs: BAND_FREQS }));
      await editor.chartDrawn();
      assert.equal(await editor.page.evaluate(() => !!document.chart._gl), false);
      const point = await editor.page.evaluate((dB) => ({ x: document.chart._freqToX(125), y: document.chart._dbToY(dB) }), gains[8]);
      assert.ok((await strongestAround(editor.page, point.x, point.y)) > 0.5);
      assert.deepEqual(editor.pageErrors, []);
    } finally {
      await editor.close();
    }
  });
});
