// The control library in a real browser: dragging, wheel, double click, radios, switches, number boxes and
// the segment meter.

import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { EditorPage, call, normalised, untilEqual } from './support/editor-page.mjs';

describe('controls', () => {
  let editor;
  let mark;
  const valuesPosted = async () => (await editor.posted(mark)).filter((m) => m.msg === 'SPVFUI')
    .map((m) => [m.paramIdx, Math.round(m.value * 1e6) / 1e6]);
  // Centre and unscaled height (hover and press scale the knobs).
  const centre = async (selector) => {
    const box = await editor.page.locator(selector).boundingBox();
    const height = await editor.page.evaluate((s) => document.querySelector(s).offsetHeight, selector);
    return { x: box.x + box.width / 2, y: box.y + box.height / 2, height };
  };
  const value = (id) => editor.page.evaluate((i) => GetControlById(i).getValue(), id);

  before(async () => {
    editor = await EditorPage.launch();
    await editor.open();
  });
  after(async () => {
    assert.deepEqual(editor.outsideRequests, []);
    assert.deepEqual(editor.pageErrors, []);
    await editor.close();
  });
  beforeEach(async () => {
    await editor.run([0, 1, 2, 3, 4].map((i) => call.SPVFD(i, normalised(i, [1, 50, 100, 0, 0][i]))));
    await editor.settle();
    mark = await editor.postedCount();
  });

  it('holds back knob moves below a quarter step and follows larger ones', async () => {
    // A 200-pixel knob: one pixel is an eighth of a step of 0..100, two pixels a quarter.
    await editor.page.evaluate(() => {
      const knob = document.getElementById('knob-compression-amount');
      knob.style.height = '200px';
      knob.style.width = '200px';
    });
    await editor.settle();
    assert.equal(await editor.page.evaluate(() => GetControlById('knob-compression-amount')._height), 200);
    const c = await centre('#knob-compression-amount');
    await editor.page.mouse.move(c.x, c.y);
    await editor.page.mouse.down();
    for (let i = 1; i <= 20; i++) await editor.page.mouse.move(c.x, c.y - i);
    await editor.settle();
    assert.equal(await value('knob-compression-amount'), 0.5);
    for (let i = 1; i <= 10; i++) await editor.page.mouse.move(c.x, c.y - 20 - 2 * i);
    await editor.page.mouse.up();
    await editor.settle();
    const moved = await value('knob-compression-amount');
    assert.ok(Math.abs(moved - 0.525) < 1e-9, `knob at ${moved}`);
    const posts = await valuesPosted();
    assert.ok(posts.length >= 1 && posts.every(([p]) => p === 1));
    assert.deepEqual(posts.at(-1), [1, 0.525]);
    await editor.page.evaluate(() => {
      const knob = document.getElementById('knob-compression-amount');
      knob.style.height = '';
      knob.style.width = '';
    });
  });

  it('moves a knob by a quarter and the fader by its whole range over the element height', async () => {
    // Pressed at the centre, not on the round edge, which the hover and press transitions move about.
    const knob = await centre('#knob-eq-amount');
    await editor.page.mouse.move(knob.x, knob.y);
    await editor.page.mouse.down();
    await editor.page.mouse.move(knob.x, knob.y - knob.height, { steps: 8 });
    await editor.page.mouse.up();
    await editor.settle();
    const turned = await value('knob-eq-amount');
    assert.ok(Math.abs(turned - 0.75) < 0.006, `knob at ${turned}`);

    const fader = await editor.page.locator('#output-gain').boundingBox();
    await editor.page.mouse.move(fader.x + fader.width / 2, fader.y + fader.height - 5);
    await editor.page.mouse.down();
    await editor.page.mouse.move(fader.x + fader.width / 2, fader.y - fader.height, { steps: 10 });
    await editor.page.mouse.up();
    await editor.settle();
    assert.equal(await value('output-gain'), 1);
    assert.equal(await editor.page.inputValue('#output-gain-val'), '12');
    const cursor = await editor.page.evaluate(() => document.querySelector('#output-gain .cursor').style.transform);
    assert.match(cursor, /^translate\(0px, -\d+(\.\d+)?px\)$/);
    assert.deepEqual((await valuesPosted()).at(-1), [4, 1]);
  });

  it('gives Shift four times finer steps however long it is held', async () => {
    const knob = await centre('#knob-eq-amount');
    await editor.page.keyboard.down('Shift');
    // Key repeat: several more key-down events while the key stays down.
    for (let i = 0; i < 5; i++) {
      await editor.page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Shift', shiftKey: true, repeat: true })));
    }
    await editor.page.mouse.move(knob.x, knob.y);
    await editor.page.mouse.down();
    await editor.page.mouse.move(knob.x, knob.y - knob.height, { steps: 8 });
    await editor.page.mouse.up();
    await editor.page.keyboard.up('Shift');
    await editor.settle();
    const turned = await value('knob-eq-amount');
    assert.ok(Math.abs(turned - 0.5625) < 0.006, `knob at ${turned}`);
  });

  it('keeps the user value of a dragged control when the plug-in sends one', async () => {
    const knob = await centre('#knob-eq-amount');
    await editor.page.mouse.move(knob.x, knob.y);
    await editor.page.mouse.down();
    await editor.page.mouse.move(knob.x, knob.y - 20, { steps: 4 });
    const held = await value('knob-eq-amount');
    await editor.run(call.SPVFD(2, 0.1));
    assert.equal(await value('knob-eq-amount'), held);
    await editor.page.mouse.up();
    await editor.run(call.SPVFD(2, 0.1));
    assert.equal(await value('knob-eq-amount'), 0.1);
  });

  it('turns with the wheel without scrolling the page', async () => {
    const knob = await centre('#knob-compression-amount');
    await editor.page.mouse.move(knob.x, knob.y);
    await editor.page.mouse.wheel(0, -100);
    await editor.settle();
    assert.ok(Math.abs((await value('knob-compression-amount')) - 0.525) < 1e-9);
    assert.equal(await editor.page.evaluate(() => window.scrollY), 0);
  });

  it('sends the default once on a double click', async () => {
    await editor.run(call.SPVFD(1, 0.9));
    mark = await editor.postedCount();
    const knob = await centre('#knob-compression-amount');
    await editor.page.mouse.dblclick(knob.x, knob.y);
    await editor.settle();
    assert.deepEqual(await valuesPosted(), [[1, 0.5]]);
  });

  it('moves both radios of the compression type with one post', async () => {
    await editor.page.click('label[for="btnradio2"]');
    await editor.page.click('label[for="btnradio1"]');
    await editor.settle();
    const checked = () => editor.page.evaluate(() => [document.getElementById('btnradio1').checked, document.getElementById('btnradio2').checked]);
    assert.deepEqual(await checked(), [true, false]);
    await editor.page.click('label[for="btnradio2"]');
    await editor.settle();
    assert.deepEqual(await checked(), [false, true]);
    assert.deepEqual(await valuesPosted(), [[0, 0], [0, 1]]);
    // The plug-in's value moves both without a post.
    await editor.run(call.SPVFD(0, 0));
    assert.deepEqual(await checked(), [true, false]);
    assert.equal((await valuesPosted()).length, 2);
  });

  it('toggles BYPASS, greys the page and pauses the chart, also when the plug-in sets it', async () => {
    const look = () => editor.page.evaluate(() => ({
      on: document.getElementById('btn-bypass').classList.contains('on'),
      body: document.body.classList.contains('bypass-on'),
      paused: document.chart._isPaused
    }));
    const bypassed = { on: true, body: true, paused: true };
    const running = { on: false, body: false, paused: false };
    await editor.page.click('#btn-bypass');
    await untilEqual('the click bypasses', look, bypassed);
    await editor.page.mouse.move(5, 300);
    // The grey fades in over a second: the end of that fade, however long a busy machine makes it.
    const grey = () => editor.page.evaluate(() => ({
      row: getComputedStyle(document.querySelector('#main-container > .main-row')).filter,
      reset: getComputedStyle(document.getElementById('btn-auto-eq')).filter,
      bypass: getComputedStyle(document.getElementById('btn-bypass')).filter
    }));
    await untilEqual('the page has turned grey', grey, { row: 'grayscale(1)', reset: 'grayscale(1)', bypass: 'none' });
    await editor.screenshot('bypass');
    await editor.page.click('#btn-bypass');
    await untilEqual('the second click ends bypass', look, running);
    assert.deepEqual(await valuesPosted(), [[3, 1], [3, 0]]);

    await editor.run(call.SPVFD(3, 1));
    await untilEqual('the plug-in\'s value bypasses', look, bypassed);
    await editor.run(call.SPVFD(3, 0));
    await untilEqual('the plug-in\'s value ends bypass', look, running);
    // The page's own follow-up (a frame, a short timer) posts nothing back either.
    await editor.settle(2, 50);
    assert.equal((await valuesPosted()).length, 2);
  });

  it('takes typed values in the number boxes, clamped to the range', async () => {
    const type = async (selector, text, finish) => {
      await editor.page.click(selector);
      await editor.page.evaluate(([sel, t]) => { document.querySelector(sel).value = t; }, [selector, text]);
      if (finish === 'enter') await editor.page.press(selector, 'Enter');
      else await editor.page.evaluate((s) => document.querySelector(s).blur(), selector);
      await editor.settle();
    };
    await type('#knob-eq-amount-val', '150', 'enter');
    await type('#knob-eq-amount-val', '999', 'blur');
    await type('#output-gain-val', '-3.5', 'enter');
    await type('#output-gain-val', '', 'enter');
    assert.deepEqual(await valuesPosted(), [[2, 0.75], [2, 1], [4, 0.784722]]);
    assert.equal(await editor.page.inputValue('#knob-eq-amount-val'), '200');
    assert.equal(await editor.page.inputValue('#output-gain-val'), '-3.5');
  });

  it('lights the meter from the top and lets it fall one segment every 10 ms', async () => {
    const lit = () => editor.page.evaluate(() => Array.from(document.querySelectorAll('#gain-reduction .meter-on'))
      .map((p) => Number(p.getAttribute('data-value'))));
    // When the value arrives and when its last segment goes dark, on the page's clock: a busy machine can
    // only make the fall look slower, never faster than it is.
    await editor.page.evaluate((script) => {
      const meter = document.getElementById('gain-reduction');
      window.__meterDark = null;
      new MutationObserver((records, observer) => {
        if (!meter.querySelector('.meter-on')) {
          window.__meterDark = performance.now();
          observer.disconnect();
        }
      }).observe(meter, { attributes: true, attributeFilter: ['class'], subtree: true });
      window.__meterSet = performance.now();
      (0, eval)(script);
    }, call.SCVFD(108, 12.7));
    // The lit run starts at the top and only shrinks (one segment per 10 ms tick; how many ticks have
    // passed by each look depends on the machine).
    const looks = [];
    for (let i = 0; i < 4; i++) {
      await editor.settle(1);
      looks.push(await lit());
    }
    looks.forEach((run, i) => {
      assert.deepEqual(run, Array.from({ length: run.length }, (_, k) => k + 1), `look ${i}: ${run}`);
      assert.ok(run.length <= 12 && (i === 0 || run.length <= looks[i - 1].length), `look ${i}: ${run}`);
    });
    assert.equal(await editor.page.evaluate(() => GetControlById('gain-reduction')._decayTime), 10);
    // Twelve segments at one per 10 ms: dark again no sooner than 110 ms after the value (the first tick
    // can come at once), and then for good. The plug-in posts nothing for meter values.
    const { fall } = await editor.waitInPage('the meter has gone dark',
      () => window.__meterDark !== null && { fall: window.__meterDark - window.__meterSet });
    assert.ok(fall >= 100, `the meter fell in ${fall} ms`);
    assert.deepEqual(await lit(), []);
    assert.deepEqual(await valuesPosted(), []);
    const exact = await editor.page.evaluate(() => {
      const meter = GetControlById('gain-reduction');
      meter.setValue(12.7);
      meter._draw();
      return Array.from(document.querySelectorAll('#gain-reduction .meter-on')).map((p) => Number(p.getAttribute('data-value')));
    });
    assert.deepEqual(exact, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  });

  it('reads the meter flags from markup without running them as script', async () => {
    const result = await editor.page.evaluate(() => {
      const element = document.createElement('div');
      element.id = 'probe-meter';
      element.innerHTML = '<p data-value="1"></p><p data-value="2"></p>';
      document.body.appendChild(element);
      const flags = ['window.__pwned = 1', 'false', 'TRUE', null].map((text) =>
        new iSegmentMeter({ id: 'probe-meter', minVal: '0', maxVal: '2', decayTime: '0', peakHold: text })._peakHold);
      element.remove();
      return { flags, pwned: window.__pwned };
    });
    assert.deepEqual(result, { flags: [true, false, true, true], pwned: undefined });
  });
});
