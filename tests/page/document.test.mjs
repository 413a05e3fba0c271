// The assembled document as a whole: self-contained, in the expected structure, quiet on the network, and
// pictures of it for people to look at (light and dark theme).

import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { EditorPage, call, documentPath, plugInfo } from './support/editor-page.mjs';
import { BAND_FREQS, bandGains } from './support/spectrum.mjs';

describe('document structure', () => {
  const html = fs.readFileSync(documentPath(), 'utf8');

  it('starts with the HTML 4.0 Transitional document type and the expected head', () => {
    assert.ok(html.startsWith('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN" "http://www.w3.org/TR/REC-html40/loose.dtd">'));
    assert.match(html, /<html lang="en" data-bs-theme="light">/);
    assert.match(html, /<title>Tarnel Pelvane<\/title>/);
    assert.match(html, /Bootstrap {1,2}v5\.3\.0-alpha1/);
    assert.match(html, /Bootstrap v5\.3\.2/);
    // Four scripts in the head, Bootstrap's bundle as the body's last element.
    const head = html.slice(0, html.indexOf('</head>'));
    assert.equal((head.match(/<script>/g) || []).length, 4);
    assert.match(html, /Bootstrap v5\.3\.2[\s\S]*<\/script>\s*<\/body>\s*<\/html>\s*$/);
  });

  it('carries its fonts and pictures inline and names no other resource', () => {
    assert.match(html, /font-family: "Oxanium";[\s\S]*?src: url\(data:font\/woff;base64,/);
    assert.match(html, /font-family: "Titillium Web";[\s\S]*?src: url\(data:font\/woff2;base64,/);
    assert.equal((html.match(/src="data:image\/svg\+xml;base64,/g) || []).length, 5);
    assert.doesNotMatch(html, /\s(src|href)\s*=\s*["']?(https?:)?\/\/(?!tarnel\.example\/)/i);
    assert.doesNotMatch(html, /url\(\s*["']?(https?:)?\/\//i);
    assert.doesNotMatch(html, /sourceMappingURL|@import|<link\b/i);
  });
});

describe('document in the browser', () => {
  let editor;
  const freshState = async () => {
    await editor.open({ values: [1, 65, 120, 0, -2.5], info: plugInfo({ dark: 1, trackname: 'Mix Bus' }) });
    await editor.run(call.SAMFD(90, { eq: bandGains(), freqs: BAND_FREQS }), call.SCVFD(108, 6.4));
  };

  before(async () => {
    editor = await EditorPage.launch();
    await freshState();
  });
  after(async () => {
    assert.deepEqual(editor.outsideRequests, [], 'the document made a network request');
    assert.deepEqual(editor.pageErrors, []);
    await editor.close();
  });

  it('makes no request outside the document, even with its dialogs open', async () => {
    for (const id of ['aboutModal', 'loadPresetModal', 'savePresetModal']) {
      await editor.page.evaluate((i) => bootstrap.Modal.getOrCreateInstance(document.getElementById(i)).show(), id);
      await editor.page.waitForSelector(`#${id}.show`);
      if (id === 'aboutModal') await editor.screenshot('about-box');
      await editor.page.evaluate((i) => bootstrap.Modal.getOrCreateInstance(document.getElementById(i)).hide(), id);
      await editor.page.waitForSelector(`#${id}`, { state: 'hidden' });
    }
    assert.deepEqual(editor.outsideRequests, []);
    const fonts = await editor.page.evaluate(() => Array.from(document.fonts).filter((f) => f.status === 'loaded').map((f) => f.family));
    assert.ok(fonts.some((f) => /Titillium Web/.test(f)), `fonts loaded: ${fonts}`);
  });

  it('unlights the meter at its first update', async () => {
    const unlit = await editor.page.evaluate(() => new Promise((resolve) => {
      const meter = new iSegmentMeter({ id: 'gain-reduction', minVal: '0', maxVal: '20', decayTime: '0', peakHold: 'false' });
      meter._draw();
      resolve(document.querySelectorAll('#gain-reduction .meter-on').length);
    }));
    assert.equal(unlit, 0);
  });

  it('switches between light and dark without reloading', async () => {
    const look = () => editor.page.evaluate(() => ({
      theme: document.documentElement.getAttribute('data-bs-theme'),
      background: getComputedStyle(document.body).backgroundColor,
      text: getComputedStyle(document.querySelector('.block-heading')).color,
      border: getComputedStyle(document.querySelector('.knob')).borderTopColor,
      logo: getComputedStyle(document.querySelector('.footer-logo')).filter,
      loaded: window.__loadedOnce = (window.__loadedOnce || 0) + 1
    }));
    // The pictures show the curve drawn; the screenshot itself shows hover and other transitions at their end.
    await editor.page.mouse.move(2, 2);
    await editor.chartDrawn();
    const light = await look();
    await editor.screenshot('editor-light');
    await editor.run(call.SAMFD(-2, plugInfo({ dark: 2 })));
    await editor.run(call.SAMFD(90, { eq: bandGains(), freqs: BAND_FREQS }), call.SCVFD(108, 6.4));
    await editor.chartDrawn();
    const dark = await look();
    await editor.screenshot('editor-dark');
    assert.deepEqual(light, { theme: 'light', background: 'rgb(255, 255, 255)', text: 'rgb(0, 0, 0)', border: 'rgb(0, 0, 0)', logo: 'none', loaded: 1 });
    assert.deepEqual(dark, { theme: 'dark', background: 'rgb(34, 34, 34)', text: 'rgb(170, 170, 170)', border: 'rgb(128, 128, 128)', logo: 'invert(1)', loaded: 2 });
    const eqColour = await editor.page.evaluate(() => document.chart._spectrumLayers.eq.preferences.lineColor);
    assert.equal(eqColour, 'rgba(255,205,67,1)');
  });
});
