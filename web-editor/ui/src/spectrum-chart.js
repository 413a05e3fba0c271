// Spectrum chart: curves over a logarithmic frequency axis (20 Hz to 20 kHz) and a dB axis. The grid and
// labels are drawn on a 2D canvas, the curves with WebGL on a second canvas above it (with a 2D fallback
// when the web view offers no WebGL).

const SPECTRUM_BINS = 8192;

function IsPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

// Objects merge key by key, everything else is replaced.
function MergeDeep(target, source) {
  if (!IsPlainObject(source)) return target;
  Object.keys(source).forEach((key) => {
    if (key === '__proto__' || key === 'constructor' || key === 'prototype') return;
    const value = source[key];
    if (IsPlainObject(value) && IsPlainObject(target[key])) MergeDeep(target[key], value);
    else target[key] = IsPlainObject(value) ? MergeDeep({}, value) : value;
  });
  return target;
}

// rgba(r, g, b, a), rgb(r, g, b) or #rrggbb as four 0..1 components; anything else is opaque black.
function ParseChartColor(text) {
  const t = String(text === undefined || text === null ? '' : text).trim();
  let m = /^rgba\(\s*([-\d.]+)\s*,\s*([-\d.]+)\s*,\s*([-\d.]+)\s*,\s*([-\d.]+)\s*\)$/i.exec(t);
  if (m) return [m[1] / 255, m[2] / 255, m[3] / 255, Number(m[4])];
  m = /^rgb\(\s*([-\d.]+)\s*,\s*([-\d.]+)\s*,\s*([-\d.]+)\s*\)$/i.exec(t);
  if (m) return [m[1] / 255, m[2] / 255, m[3] / 255, 1];
  m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(t);
  if (m) return [parseInt(m[1], 16) / 255, parseInt(m[2], 16) / 255, parseInt(m[3], 16) / 255, 1];
  return [0, 0, 0, 1];
}

function ColorToCss(rgba) {
  return 'rgba(' + Math.round(rgba[0] * 255) + ',' + Math.round(rgba[1] * 255) + ',' + Math.round(rgba[2] * 255) +
    ',' + rgba[3] + ')';
}

function IsIOSDevice() {
  const ua = navigator.userAgent || '';
  return /iPad|iPhone|iPod/.test(ua) || (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
}

const GENERIC_FONT_FAMILIES = ['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui'];

// A font preference may itself be a family list ("Titillium Web, Arial, sans-serif"); each name is quoted
// on its own so the canvas does not look for one family with commas in its name.
function CanvasFont(weight, size, family) {
  const names = String(family || 'Arial').split(',').map((n) => n.trim().replace(/^["']|["']$/g, ''))
    .filter((n) => n.length > 0)
    .map((n) => (GENERIC_FONT_FAMILIES.includes(n) ? n : '"' + n.replace(/["\\]/g, '') + '"'));
  return weight + ' ' + size + 'px ' + names.join(', ') + ', Arial, sans-serif';
}

const FLAT_VERTEX_SHADER = `
attribute vec2 a_position;
uniform vec2 u_resolution;
void main() {
  vec2 clip = a_position / u_resolution * 2.0 - 1.0;
  gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}`;
const FLAT_FRAGMENT_SHADER = `
precision mediump float;
uniform vec4 u_color;
void main() { gl_FragColor = u_color; }`;
const TEXTURE_VERTEX_SHADER = `
attribute vec2 a_position;
attribute vec2 a_uv;
uniform vec2 u_resolution;
varying vec2 v_uv;
void main() {
  vec2 clip = a_position / u_resolution * 2.0 - 1.0;
  gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
  v_uv = a_uv;
}`;
const TEXTURE_FRAGMENT_SHADER = `
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_uv;
void main() { gl_FragColor = texture2D(u_texture, v_uv); }`;

class iSpectrumChart extends iControl {
  constructor(options = {}) {
    super(options);
    const minDb = Number(options.minDb);
    const maxDb = Number(options.maxDb);
    this._minDb = Number.isFinite(minDb) && minDb !== 0 ? minDb : -120;
    this._maxDb = Number.isFinite(maxDb) && maxDb !== 0 ? maxDb : 0;
    this._minFreq = 20;
    this._maxFreq = 20000;
    const decay = Number(options.decayTime);
    this._decayTimeConstant = Number.isFinite(decay) && decay > 0 ? decay : 5000;
    const tilt = Number(options.tilt);
    this._defaultTilt = Number.isFinite(tilt) ? tilt : 0;
    this._tiltMap = {};
    this._spectrumLayers = {};
    this._isAnimating = false;
    this._isPaused = false;
    this._trailEnabled = false;
    this._trailDuration = 1000;
    this._topBottomPadding = 30;
    this._leftPadding = 40;
    this._rightPadding = 20;
    this._dpr = 1;
    this._fixedDbStep = undefined;
    this._clearCaches();

    this._preferences = {
      grid: {
        normal: { lineWidth: 0.5, color: '#ccc' },
        emphasized: { lineWidth: 2, color: '#999' },
        frequencyMarkerColor: '#999'
      },
      text: {
        color: '#000',
        normal: { font: 'Arial', size: 12, weight: 'normal' },
        emphasized: { font: 'Arial', size: 14, weight: 'bold' }
      },
      background: 'transparent',
      spectrum: { lineColor: '#2196F3', fillColor: 'rgba(33, 150, 243, 0.3)', peakColor: '#FF5722' }
    };
    if (IsPlainObject(options.preferences)) MergeDeep(this._preferences, options.preferences);

    this._scales = {
      default: { minDb: this._minDb, maxDb: this._maxDb, position: 'left', color: this._preferences.text.color }
    };

    const element = this._domElement;
    if (!element) return;
    element.style.position = 'relative';
    element.style.background = this._preferences.background;

    this._gridCanvas = document.createElement('canvas');
    this._glCanvas = document.createElement('canvas');
    [this._gridCanvas, this._glCanvas].forEach((canvas) => {
      canvas.style.position = 'absolute';
      canvas.style.top = '0';
      canvas.style.left = '0';
      canvas.style.width = '100%';
      canvas.style.height = '100%';
      canvas.style.pointerEvents = 'none';
      element.appendChild(canvas);
    });
    this._ctx = this._gridCanvas.getContext('2d');
    this._setupWebGL();

    this._updateCanvasSize();
    this._watchChartSize();
    this._watchPixelRatio();
    if (document.fonts && document.fonts.addEventListener) {
      document.fonts.addEventListener('loadingdone', () => this._drawGrid());
    }

    element.addEventListener('click', () => {
      Object.values(this._spectrumLayers).forEach((layer) => layer.peakHoldData.fill(-120));
    });
    if (!IsIOSDevice()) this._setupTooltip();

    this._drawFlatLine();
    this._startLoop();
  }

  // The chart redraws from its own size observer; the control base's redraw hook has nothing to do here.
  _draw() {}

  // The chart takes its data through updateSpectrum and is bound to no parameter: nothing to set or post.
  setValue(v) {}

  // ---- caches and coordinates (CSS pixels) ----

  _clearCaches() {
    this._freqToXCache = new Map();
    this._xToFreqCache = new Map();
    this._dbToYCache = new Map();
    this._binToFreqCache = new Map();
  }

  _cssWidth() { return this._gridCanvas ? this._gridCanvas.width / this._dpr : 0; }
  _cssHeight() { return this._gridCanvas ? this._gridCanvas.height / this._dpr : 0; }

  _plotWidth() {
    return this._cssWidth() - this._leftPadding - this._rightPadding;
  }

  _freqToX(f) {
    let x = this._freqToXCache.get(f);
    if (x === undefined) {
      const lo = Math.log10(this._minFreq);
      const hi = Math.log10(this._maxFreq);
      x = this._leftPadding + (Math.log10(f) - lo) / (hi - lo) * this._plotWidth();
      this._freqToXCache.set(f, x);
    }
    return x;
  }

  _xToFreq(x) {
    let f = this._xToFreqCache.get(x);
    if (f === undefined) {
      const lo = Math.log10(this._minFreq);
      const hi = Math.log10(this._maxFreq);
      f = Math.pow(10, lo + (x - this._leftPadding) / this._plotWidth() * (hi - lo));
      this._xToFreqCache.set(x, f);
    }
    return f;
  }

  _scaleOf(scaleId) {
    return this._scales[scaleId] || this._scales.default;
  }

  _dbToY(dB, scaleId = 'default') {
    const key = scaleId + ':' + dB;
    let y = this._dbToYCache.get(key);
    if (y === undefined) {
      const scale = this._scaleOf(scaleId);
      const top = this._topBottomPadding;
      y = top + (1 - (dB - scale.minDb) / (scale.maxDb - scale.minDb)) * (this._cssHeight() - 2 * top);
      this._dbToYCache.set(key, y);
    }
    return y;
  }

  _yToDb(y, scaleId = 'default') {
    const scale = this._scaleOf(scaleId);
    const top = this._topBottomPadding;
    return scale.minDb + (1 - (y - top) / (this._cssHeight() - 2 * top)) * (scale.maxDb - scale.minDb);
  }

  _binToFreq(i, n) {
    const key = i + '/' + n;
    let f = this._binToFreqCache.get(key);
    if (f === undefined) {
      const lo = Math.log10(this._minFreq);
      const hi = Math.log10(this._maxFreq);
      f = n > 1 ? Math.pow(10, lo + i / (n - 1) * (hi - lo)) : this._minFreq;
      this._binToFreqCache.set(key, f);
    }
    return f;
  }

  // ---- size ----

  _updateCanvasSize() {
    if (!this._domElement || !this._gridCanvas) return;
    const anyRight = Object.values(this._scales).some((s) => s.position === 'right');
    this._topBottomPadding = 30;
    this._leftPadding = 40;
    this._rightPadding = anyRight ? 40 : 20;
    this._dpr = window.devicePixelRatio || 1;
    const width = this._domElement.clientWidth;
    const height = this._domElement.clientHeight;
    [this._gridCanvas, this._glCanvas].forEach((canvas) => {
      canvas.width = Math.round(width * this._dpr);
      canvas.height = Math.round(height * this._dpr);
    });
    this._ctx.setTransform(1, 0, 0, 1, 0, 0);
    this._ctx.scale(this._dpr, this._dpr);
    this._clearCaches();
    Object.values(this._spectrumLayers).forEach((layer) => { layer.dirty = true; });
    this._drawGrid();
    if (!this._isAnimating) this._drawFrame();
  }

  _watchChartSize() {
    const onResize = () => this._updateCanvasSize();
    if (typeof ResizeObserver !== 'undefined') {
      this._chartResizeObserver = new ResizeObserver(onResize);
      this._chartResizeObserver.observe(this._domElement);
    } else {
      window.addEventListener('resize', onResize);
      document.addEventListener('transitionend', onResize);
      document.addEventListener('animationend', onResize);
    }
  }

  _watchPixelRatio() {
    if (!window.matchMedia) return;
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    const onChange = () => {
      this._updateCanvasSize();
      this._watchPixelRatio();
    };
    if (query.addEventListener) query.addEventListener('change', onChange, { once: true });
  }

  // ---- grid ----

  _calculateDbStep() {
    if (this._fixedDbStep !== undefined) return this._fixedDbStep;
    const available = this._cssHeight() - 60;
    const range = this._maxDb - this._minDb;
    const maxDivisions = Math.floor(available / 20);
    let step = 24;
    for (const candidate of [3, 6, 9, 12, 15, 18, 21, 24]) {
      if (Math.ceil(range / candidate) <= maxDivisions) {
        step = candidate;
        break;
      }
    }
    if (this._minDb === -this._maxDb) {
      const n = Math.floor(this._maxDb / step);
      step = n >= 1 ? this._maxDb / n : this._maxDb;
    }
    // A chart not laid out yet has no height to choose from; the step is fixed at the first real size.
    if (available > 0) this._fixedDbStep = step;
    return step;
  }

  _dbLabels(scale, step) {
    const labels = [];
    if (scale.minDb === -scale.maxDb) {
      const n = Math.max(1, Math.floor(scale.maxDb / step));
      const s = scale.maxDb / n;
      for (let i = n; i >= -n; i--) labels.push(i * s);
    } else {
      for (let v = scale.maxDb; v >= scale.minDb - 0.0001; v -= step) labels.push(v);
      if (scale.minDb < 0 && scale.maxDb > 0 && !labels.some((v) => Math.abs(v) < 1e-9)) labels.push(0);
    }
    return labels.map((v) => Math.round(v * 100) / 100);
  }

  _drawGrid() {
    const ctx = this._ctx;
    if (!ctx) return;
    const w = this._cssWidth();
    const h = this._cssHeight();
    ctx.clearRect(0, 0, w, h);
    if (w <= 0 || h <= 0) return;
    const p = this._preferences;
    const top = this._topBottomPadding;
    const left = this._leftPadding;
    const right = this._rightPadding;
    const normalFont = CanvasFont(p.text.normal.weight, p.text.normal.size, p.text.normal.font);
    const emphasizedFont = CanvasFont(p.text.emphasized.weight, p.text.emphasized.size, p.text.emphasized.font);
    const labelY = h - p.text.normal.size;

    const vline = (x, width, color) => {
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, h - top);
      ctx.lineWidth = width;
      ctx.strokeStyle = color;
      ctx.stroke();
    };
    const label = (text, x, y, font, color, align) => {
      ctx.font = font;
      ctx.fillStyle = color;
      ctx.textAlign = align;
      ctx.textBaseline = 'middle';
      ctx.fillText(text, x, y);
    };

    const frequencies = [];
    for (let f = 20; f <= 100; f += 10) frequencies.push(f);
    for (let f = 200; f <= 900; f += 100) frequencies.push(f);
    for (let f = 1000; f <= 10000; f += 1000) frequencies.push(f);
    const named = { 100: '100', 1000: '1K', 10000: '10K' };
    frequencies.forEach((f) => {
      if (f === 20) return;
      const x = this._freqToX(f);
      if (named[f]) {
        vline(x, p.grid.emphasized.lineWidth, p.grid.emphasized.color);
        label(named[f], x, labelY, emphasizedFont, p.text.color, 'center');
      } else {
        vline(x, p.grid.normal.lineWidth, p.grid.normal.color);
      }
    });
    [[20, '20'], [20000, '20K']].forEach(([f, text]) => {
      const x = this._freqToX(f);
      vline(x, p.grid.emphasized.lineWidth, p.grid.frequencyMarkerColor);
      label(text, x, labelY, normalFont, p.text.color, 'center');
    });

    const step = this._calculateDbStep();
    Object.keys(this._scales).forEach((id) => {
      const scale = this._scales[id];
      this._dbLabels(scale, step).forEach((dB) => {
        const y = this._dbToY(dB, id);
        const zero = Math.abs(dB) < 1e-9;
        ctx.beginPath();
        ctx.moveTo(left, y);
        ctx.lineTo(w - right, y);
        ctx.lineWidth = zero ? p.grid.emphasized.lineWidth : 0.5;
        ctx.strokeStyle = zero ? '#888' : p.grid.normal.color;
        ctx.stroke();
        const onRight = scale.position === 'right';
        label(String(dB), onRight ? w - right + 5 : left - 5, y, zero ? emphasizedFont : normalFont, scale.color,
          onRight ? 'left' : 'right');
      });
    });

    ctx.lineWidth = p.grid.emphasized.lineWidth;
    ctx.strokeStyle = p.grid.frequencyMarkerColor;
    [this._minDb, this._maxDb].forEach((dB) => {
      const y = this._dbToY(dB);
      ctx.beginPath();
      ctx.moveTo(left, y);
      ctx.lineTo(this._freqToX(this._maxFreq), y);
      ctx.stroke();
    });
  }

  // ---- layers ----

  addSpectrum(id, options = {}) {
    const layer = {
      id: id,
      zIndex: Object.keys(this._spectrumLayers).length,
      decayData: Array.from({ length: SPECTRUM_BINS }, () => ({ value: -120, startValue: -120, startTime: 0 })),
      peakHoldData: new Float32Array(SPECTRUM_BINS).fill(-120),
      frequencies: null,
      isPeakHoldEnabled: true,
      isDecayEnabled: true,
      scaleId: 'default',
      preferences: {
        lineColor: '#2196F3', fillColor: 'rgba(33, 150, 243, 0.3)', peakColor: '#FF5722', showFill: true,
        showPeak: true, trailEnabled: false, trailDuration: 1000
      }
    };
    if (IsPlainObject(options)) {
      Object.keys(options).forEach((key) => {
        if (key === '__proto__' || key === 'constructor' || key === 'prototype') return;
        layer[key] = options[key];
      });
    }
    if (!this._scales[layer.scaleId]) layer.scaleId = 'default';
    layer.count = 0;
    layer.points = new Float32Array(0);
    layer.peakPoints = new Float32Array(0);
    layer.dirty = true;
    layer.renderTarget = null;
    layer.lastFade = 0;
    this._spectrumLayers[id] = layer;
    return layer;
  }

  removeSpectrum(id) {
    const layer = this._spectrumLayers[id];
    if (!layer) return;
    this._releaseRenderTarget(layer);
    delete this._spectrumLayers[id];
  }

  setTilt(value, layerId = null) {
    const tilt = Number(value);
    if (!Number.isFinite(tilt)) return;
    if (layerId === null || layerId === undefined) this._defaultTilt = tilt;
    else this._tiltMap[layerId] = tilt;
    if (!this._isAnimating) this._drawFrame();
  }

  _tiltOf(layerId) {
    return Object.prototype.hasOwnProperty.call(this._tiltMap, layerId) ? this._tiltMap[layerId] : this._defaultTilt;
  }

  addScale(id, options = {}) {
    this._scales[id] = Object.assign({ minDb: -120, maxDb: 0, position: 'right', color: this._preferences.text.color },
      IsPlainObject(options) ? options : {});
    this._updateCanvasSize();
  }

  setMindB(value, scaleId = 'default') {
    const scale = this._scales[scaleId] || this._scales.default;
    scale.minDb = Number(value);
    if (scale === this._scales.default) this._minDb = scale.minDb;
    this._clearCaches();
    this._drawGrid();
    if (!this._isAnimating) this._drawFrame();
  }

  pause(flag) {
    this._isPaused = !!flag;
  }

  setTrailEnabled(flag) {
    this._trailEnabled = !!flag;
  }

  setTrailDuration(ms) {
    this._trailDuration = Math.max(1, Number(ms) || 1);
  }

  updatePreferences(preferences) {
    if (!IsPlainObject(preferences)) return;
    const { spectrumPreferences, decayTime, trailEnabled, trailDuration, ...rest } = preferences;
    MergeDeep(this._preferences, rest);
    if (this._domElement) this._domElement.style.background = this._preferences.background;
    if (decayTime !== undefined && Number.isFinite(Number(decayTime))) this._decayTimeConstant = Number(decayTime);
    if (trailEnabled !== undefined) this.setTrailEnabled(trailEnabled);
    if (trailDuration !== undefined) this.setTrailDuration(trailDuration);
    if (rest.text && rest.text.color !== undefined) {
      Object.values(this._scales).forEach((scale) => { scale.color = this._preferences.text.color; });
    }
    if (IsPlainObject(spectrumPreferences)) {
      Object.keys(spectrumPreferences).forEach((id) => {
        const layer = this._spectrumLayers[id];
        if (!layer || !IsPlainObject(spectrumPreferences[id])) return;
        MergeDeep(layer.preferences, spectrumPreferences[id]);
        if (spectrumPreferences[id].tilt !== undefined) this.setTilt(spectrumPreferences[id].tilt, id);
        layer.dirty = true;
      });
    }
    this._drawGrid();
    this._drawFrame();
  }

  // ---- new values ----

  _downsample(data, frequencies, target) {
    const n = data.length;
    const valid = (v) => Number.isFinite(v) && v > -100;
    const freqAt = (i) => (frequencies && Number.isFinite(Number(frequencies[i])) ? Number(frequencies[i]) : this._binToFreq(i, n));
    const values = new Array(target);
    const freqs = new Array(target);
    for (let i = 0; i < target; i++) {
      const from = Math.floor(i * n / target);
      const to = Math.min(n - 1, Math.floor((i + 1) * n / target) - 1);
      let best = -Infinity;
      let bestIndex = -1;
      for (let j = from; j <= to; j++) {
        const v = Number(data[j]);
        if (valid(v) && v > best) {
          best = v;
          bestIndex = j;
        }
      }
      if (bestIndex >= 0) {
        values[i] = best;
        freqs[i] = freqAt(bestIndex);
      } else {
        let leftValue = -100;
        for (let j = from - 1; j >= 0; j--) if (valid(Number(data[j]))) { leftValue = Number(data[j]); break; }
        let rightValue = -100;
        for (let j = to + 1; j < n; j++) if (valid(Number(data[j]))) { rightValue = Number(data[j]); break; }
        const middle = Math.floor((from + Math.max(from, to)) / 2);
        values[i] = (leftValue + rightValue) / 2;
        freqs[i] = freqAt(middle);
      }
    }
    const smoothed = values.slice();
    for (let i = 1; i < target - 1; i++) smoothed[i] = 0.25 * values[i - 1] + 0.5 * values[i] + 0.25 * values[i + 1];
    return { values: smoothed, freqs: freqs };
  }

  _noiseFloor(values) {
    const usable = values.filter((v) => Number.isFinite(v) && v > -120).sort((a, b) => a - b);
    if (usable.length === 0) return -85;
    const p10 = usable[Math.floor(0.1 * usable.length)];
    const p30 = usable[Math.floor(0.3 * usable.length)];
    return Math.min(-50, Math.max(-95, (p10 + p30) / 2 + 4));
  }

  updateSpectrum(id, data, frequencies) {
    const layer = this._spectrumLayers[id];
    if (!layer || !data || typeof data.length !== 'number') return;
    const target = Math.max(100, Math.floor(this._plotWidth()));
    let values;
    let freqs;
    if (data.length > target) {
      const reduced = this._downsample(data, frequencies, target);
      values = reduced.values;
      freqs = reduced.freqs;
    } else {
      values = Array.from(data, Number);
      freqs = frequencies && frequencies.length === data.length ? Array.from(frequencies, Number) : null;
    }
    const n = values.length;
    layer.frequencies = freqs;
    if (layer.decayData.length !== n) {
      layer.decayData = Array.from({ length: n }, () => ({ value: -120, startValue: -120, startTime: 0 }));
    }
    if (layer.peakHoldData.length !== n) layer.peakHoldData = new Float32Array(n);
    layer.count = n;

    const floor = this._noiseFloor(values);
    const tilt = this._tiltOf(id);
    const now = performance.now();
    for (let i = 0; i < n; i++) {
      let dB = values[i];
      const f = freqs ? freqs[i] : this._binToFreq(i, n);
      if (tilt !== 0) {
        const octaves = Math.log2(f / 20);
        const threshold = floor + Math.min(1, f / 1000) * 8;
        const factor = Math.min(1, Math.max(0, dB - threshold) / 20);
        dB += tilt * octaves * factor;
      }
      if (layer.isPeakHoldEnabled) layer.peakHoldData[i] = Math.max(layer.peakHoldData[i], dB);
      const entry = layer.decayData[i];
      if (!layer.isDecayEnabled || dB > entry.value) {
        entry.value = dB;
        entry.startValue = dB;
        entry.startTime = now;
      }
    }
    layer.dirty = true;
  }

  // ---- drawing ----

  _startLoop() {
    this._isAnimating = true;
    const loop = () => {
      const started = performance.now();
      if (!this._isPaused) this._drawFrame();
      if (performance.now() - started > 16) setTimeout(() => requestAnimationFrame(loop), 16);
      else requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
  }

  _frequencyOf(layer, i) {
    if (layer.frequencies && Number.isFinite(layer.frequencies[i])) return layer.frequencies[i];
    return this._binToFreq(i, layer.count);
  }

  // Points of a layer in CSS pixels: x, y pairs.
  _computePoints(layer, now) {
    const scale = this._scaleOf(layer.scaleId);
    const n = layer.count;
    if (layer.points.length !== 2 * n) layer.points = new Float32Array(2 * n);
    const clamp = (v) => Math.min(scale.maxDb, Math.max(scale.minDb, v));
    for (let i = 0; i < n; i++) {
      const entry = layer.decayData[i];
      let value = entry.value;
      if (layer.isDecayEnabled && entry.startTime > 0) {
        const elapsed = now - entry.startTime;
        value = elapsed >= this._decayTimeConstant
          ? scale.minDb
          : entry.startValue + (scale.minDb - entry.startValue) * elapsed / this._decayTimeConstant;
        entry.value = value;
      }
      layer.points[2 * i] = this._freqToX(this._frequencyOf(layer, i));
      layer.points[2 * i + 1] = this._dbToY(clamp(value), layer.scaleId);
    }
    if (layer.isPeakHoldEnabled && layer.preferences.showPeak && n > 1) {
      const peak = [];
      const x0 = this._freqToX(this._frequencyOf(layer, 0));
      const total = Math.max(1e-9, this._freqToX(this._frequencyOf(layer, n - 1)) - x0);
      let prevX = x0;
      let prevY = this._dbToY(clamp(layer.peakHoldData[0]), layer.scaleId);
      peak.push(prevX, prevY);
      for (let i = 1; i < n; i++) {
        const x = this._freqToX(this._frequencyOf(layer, i));
        const y = this._dbToY(clamp(layer.peakHoldData[i]), layer.scaleId);
        const width = x - prevX;
        const s = Math.min(10, Math.max(5, Math.ceil(5 + 5 * (1 - (prevX - x0) / total) * (width / 50))));
        for (let k = 1; k <= s; k++) peak.push(prevX + (x - prevX) * k / s, prevY + (y - prevY) * k / s);
        prevX = x;
        prevY = y;
      }
      layer.peakPoints = Float32Array.from(peak);
    } else {
      layer.peakPoints = new Float32Array(0);
    }
    layer.dirty = false;
  }

  _drawFrame() {
    const layers = Object.values(this._spectrumLayers).sort((a, b) => a.zIndex - b.zIndex);
    const now = performance.now();
    layers.forEach((layer) => {
      if (layer.dirty || layer.isDecayEnabled || layer.isPeakHoldEnabled) this._computePoints(layer, now);
    });
    if (this._gl) this._drawFrameGL(layers, now);
    else this._drawFrame2D(layers);
  }

  _drawFlatLine() {
    const y = this._dbToY(this._minDb);
    const points = Float32Array.from([this._leftPadding, y, this._cssWidth() - this._rightPadding, y]);
    if (this._gl) {
      const gl = this._gl;
      gl.viewport(0, 0, this._glCanvas.width, this._glCanvas.height);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      this._drawLineGL(points, 2, ParseChartColor(this._preferences.spectrum.lineColor));
    } else if (this._overlayCtx) {
      this._overlayCtx.clearRect(0, 0, this._cssWidth(), this._cssHeight());
      this._strokePath2D(points, 2, this._preferences.spectrum.lineColor);
    }
  }

  // ---- WebGL ----

  _setupWebGL() {
    let gl = null;
    try {
      gl = this._glCanvas.getContext('webgl', { alpha: true, premultipliedAlpha: true, antialias: true,
        preserveDrawingBuffer: true });
    } catch (e) {
      gl = null;
    }
    if (!gl) {
      // No WebGL in this web view: the curves go onto a plain 2D canvas instead.
      this._overlayCtx = this._glCanvas.getContext('2d');
      return;
    }
    const compile = (type, source) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      return shader;
    };
    const link = (vs, fs) => {
      const program = gl.createProgram();
      gl.attachShader(program, compile(gl.VERTEX_SHADER, vs));
      gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fs));
      gl.linkProgram(program);
      return gl.getProgramParameter(program, gl.LINK_STATUS) ? program : null;
    };
    const flat = link(FLAT_VERTEX_SHADER, FLAT_FRAGMENT_SHADER);
    const textured = link(TEXTURE_VERTEX_SHADER, TEXTURE_FRAGMENT_SHADER);
    if (!flat || !textured) {
      this._overlayCtx = null;
      return;
    }
    this._gl = gl;
    this._flat = {
      program: flat,
      position: gl.getAttribLocation(flat, 'a_position'),
      resolution: gl.getUniformLocation(flat, 'u_resolution'),
      color: gl.getUniformLocation(flat, 'u_color')
    };
    this._textured = {
      program: textured,
      position: gl.getAttribLocation(textured, 'a_position'),
      uv: gl.getAttribLocation(textured, 'a_uv'),
      resolution: gl.getUniformLocation(textured, 'u_resolution'),
      texture: gl.getUniformLocation(textured, 'u_texture')
    };
    this._positionBuffer = gl.createBuffer();
    this._uvBuffer = gl.createBuffer();
    gl.enable(gl.BLEND);
  }

  // Colours are drawn premultiplied, so curves composited through a trail texture keep their strength.
  _blendNormal() {
    const gl = this._gl;
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  }

  _drawTrianglesGL(vertices, mode, rgba) {
    const gl = this._gl;
    if (vertices.length < 6) return;
    gl.useProgram(this._flat.program);
    gl.bindBuffer(gl.ARRAY_BUFFER, this._positionBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, vertices, gl.DYNAMIC_DRAW);
    gl.enableVertexAttribArray(this._flat.position);
    gl.vertexAttribPointer(this._flat.position, 2, gl.FLOAT, false, 0, 0);
    gl.uniform2f(this._flat.resolution, this._glCanvas.width, this._glCanvas.height);
    const a = rgba[3];
    gl.uniform4f(this._flat.color, rgba[0] * a, rgba[1] * a, rgba[2] * a, a);
    gl.drawArrays(mode, 0, vertices.length / 2);
  }

  // A polyline as a band of triangles, width in CSS pixels; points in CSS pixels.
  _drawLineGL(points, width, rgba) {
    const n = points.length / 2;
    if (n < 2) return;
    const dpr = this._dpr;
    const half = width * dpr / 2;
    const vertices = new Float32Array((n - 1) * 12);
    let k = 0;
    for (let i = 0; i < n - 1; i++) {
      const x0 = points[2 * i] * dpr;
      const y0 = points[2 * i + 1] * dpr;
      const x1 = points[2 * i + 2] * dpr;
      const y1 = points[2 * i + 3] * dpr;
      const dx = x1 - x0;
      const dy = y1 - y0;
      const len = Math.hypot(dx, dy) || 1;
      const nx = -dy / len * half;
      const ny = dx / len * half;
      vertices.set([x0 + nx, y0 + ny, x0 - nx, y0 - ny, x1 + nx, y1 + ny,
        x1 + nx, y1 + ny, x0 - nx, y0 - ny, x1 - nx, y1 - ny], k);
      k += 12;
    }
    this._drawTrianglesGL(vertices, this._gl.TRIANGLES, rgba);
  }

  _drawFillGL(points, scaleId, rgba) {
    const n = points.length / 2;
    if (n < 2) return;
    const dpr = this._dpr;
    const base = this._dbToY(this._scaleOf(scaleId).minDb, scaleId) * dpr;
    const vertices = new Float32Array(n * 4);
    for (let i = 0; i < n; i++) {
      vertices[4 * i] = points[2 * i] * dpr;
      vertices[4 * i + 1] = points[2 * i + 1] * dpr;
      vertices[4 * i + 2] = points[2 * i] * dpr;
      vertices[4 * i + 3] = base;
    }
    this._drawTrianglesGL(vertices, this._gl.TRIANGLE_STRIP, rgba);
  }

  _drawLayerGL(layer) {
    const prefs = layer.preferences || {};
    if (prefs.showFill) this._drawFillGL(layer.points, layer.scaleId, ParseChartColor(prefs.fillColor));
    this._drawLineGL(layer.points, prefs.lineWidth || 2, ParseChartColor(prefs.lineColor));
    if (layer.isPeakHoldEnabled && prefs.showPeak) {
      this._drawLineGL(layer.peakPoints, prefs.peakWidth || prefs.lineWidth || 2, ParseChartColor(prefs.peakColor));
    }
  }

  _ensureRenderTarget(layer) {
    const gl = this._gl;
    const width = this._glCanvas.width;
    const height = this._glCanvas.height;
    const target = layer.renderTarget;
    if (target && target.width === width && target.height === height) return target;
    this._releaseRenderTarget(layer);
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    const framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    layer.renderTarget = { texture, framebuffer, width, height };
    layer.lastFade = 0;
    return layer.renderTarget;
  }

  _releaseRenderTarget(layer) {
    if (!layer.renderTarget || !this._gl) return;
    this._gl.deleteTexture(layer.renderTarget.texture);
    this._gl.deleteFramebuffer(layer.renderTarget.framebuffer);
    layer.renderTarget = null;
  }

  _drawTextureGL(texture) {
    const gl = this._gl;
    const w = this._glCanvas.width;
    const h = this._glCanvas.height;
    gl.useProgram(this._textured.program);
    gl.bindBuffer(gl.ARRAY_BUFFER, this._positionBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, w, 0, 0, h, w, h]), gl.DYNAMIC_DRAW);
    gl.enableVertexAttribArray(this._textured.position);
    gl.vertexAttribPointer(this._textured.position, 2, gl.FLOAT, false, 0, 0);
    // The texture's rows run bottom-up: the top of the canvas is v = 1.
    gl.bindBuffer(gl.ARRAY_BUFFER, this._uvBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 1, 1, 1, 0, 0, 1, 0]), gl.DYNAMIC_DRAW);
    gl.enableVertexAttribArray(this._textured.uv);
    gl.vertexAttribPointer(this._textured.uv, 2, gl.FLOAT, false, 0, 0);
    gl.uniform2f(this._textured.resolution, w, h);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.uniform1i(this._textured.texture, 0);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    gl.disableVertexAttribArray(this._textured.uv);
  }

  _drawFrameGL(layers, now) {
    const gl = this._gl;
    const w = this._glCanvas.width;
    const h = this._glCanvas.height;
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, w, h);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    if (layers.length === 0) {
      this._blendNormal();
      const y = this._dbToY(this._minDb);
      this._drawLineGL(Float32Array.from([this._leftPadding, y, this._cssWidth() - this._rightPadding, y]), 2,
        ParseChartColor(this._preferences.spectrum.lineColor));
      return;
    }
    layers.forEach((layer) => {
      const prefs = layer.preferences || {};
      if (!prefs.trailEnabled) {
        this._blendNormal();
        this._drawLayerGL(layer);
        return;
      }
      const target = this._ensureRenderTarget(layer);
      gl.bindFramebuffer(gl.FRAMEBUFFER, target.framebuffer);
      gl.viewport(0, 0, w, h);
      const dt = layer.lastFade ? now - layer.lastFade : 0;
      layer.lastFade = now;
      const a = 1 - Math.exp(-dt / Math.max(1, Number(prefs.trailDuration) || 1));
      if (a > 0) {
        // Multiplies what is there by 1 - a: older curves fade with the trail's time constant.
        gl.blendFunc(gl.ZERO, gl.ONE_MINUS_SRC_ALPHA);
        this._drawTrianglesGL(new Float32Array([0, 0, w, 0, 0, h, w, h]), gl.TRIANGLE_STRIP, [0, 0, 0, a]);
      }
      this._blendNormal();
      this._drawLayerGL(layer);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.viewport(0, 0, w, h);
      this._blendNormal();
      this._drawTextureGL(target.texture);
    });
  }

  // ---- 2D fallback (no trail) ----

  _strokePath2D(points, width, color) {
    const ctx = this._overlayCtx;
    const n = points.length / 2;
    if (!ctx || n < 2) return;
    ctx.beginPath();
    ctx.moveTo(points[0], points[1]);
    for (let i = 1; i < n; i++) ctx.lineTo(points[2 * i], points[2 * i + 1]);
    ctx.lineWidth = width;
    ctx.strokeStyle = ColorToCss(ParseChartColor(color));
    ctx.stroke();
  }

  _drawFrame2D(layers) {
    const ctx = this._overlayCtx;
    if (!ctx) return;
    ctx.setTransform(this._dpr, 0, 0, this._dpr, 0, 0);
    ctx.clearRect(0, 0, this._cssWidth(), this._cssHeight());
    if (layers.length === 0) {
      const y = this._dbToY(this._minDb);
      this._strokePath2D(Float32Array.from([this._leftPadding, y, this._cssWidth() - this._rightPadding, y]), 2,
        this._preferences.spectrum.lineColor);
      return;
    }
    layers.forEach((layer) => {
      const prefs = layer.preferences || {};
      const n = layer.points.length / 2;
      if (prefs.showFill && n > 1) {
        const base = this._dbToY(this._scaleOf(layer.scaleId).minDb, layer.scaleId);
        ctx.beginPath();
        ctx.moveTo(layer.points[0], base);
        for (let i = 0; i < n; i++) ctx.lineTo(layer.points[2 * i], layer.points[2 * i + 1]);
        ctx.lineTo(layer.points[2 * n - 2], base);
        ctx.closePath();
        ctx.fillStyle = ColorToCss(ParseChartColor(prefs.fillColor));
        ctx.fill();
      }
      this._strokePath2D(layer.points, prefs.lineWidth || 2, prefs.lineColor);
      if (layer.isPeakHoldEnabled && prefs.showPeak) {
        this._strokePath2D(layer.peakPoints, prefs.peakWidth || prefs.lineWidth || 2, prefs.peakColor);
      }
    });
  }

  // ---- tooltip ----

  _setupTooltip() {
    const tip = document.createElement('div');
    tip.className = 'chart-tooltip';
    Object.assign(tip.style, {
      position: 'absolute', display: 'none', background: 'rgba(0,0,0,0.8)', color: '#fff', fontSize: '12px',
      padding: '8px', borderRadius: '4px', pointerEvents: 'none', zIndex: '5', whiteSpace: 'nowrap'
    });
    this._domElement.appendChild(tip);
    this._tooltip = tip;
    this._tooltipTimer = null;
    const hide = () => {
      clearTimeout(this._tooltipTimer);
      this._tooltipTimer = null;
      tip.style.display = 'none';
    };
    this._domElement.addEventListener('mousemove', (e) => {
      const rect = this._domElement.getBoundingClientRect();
      const x = e.clientX - rect.left;
      const y = e.clientY - rect.top;
      const inside = x >= this._leftPadding && x <= this._cssWidth() - this._rightPadding &&
        y >= this._topBottomPadding && y <= this._cssHeight() - this._topBottomPadding;
      // A shown value belongs to where the pointer was: it goes until the pointer rests again.
      hide();
      if (!inside) return;
      this._tooltipTimer = setTimeout(() => this._showTooltip(x, y), 500);
    });
    this._domElement.addEventListener('mouseleave', hide);
  }

  _tooltipText(x, y) {
    const f = this._xToFreq(x);
    const dB = this._yToDb(y);
    const freqText = f < 1000 ? Math.round(f) + 'Hz' : (f / 1000).toFixed(1) + 'kHz';
    return freqText + ', ' + dB.toFixed(1) + 'dB';
  }

  _showTooltip(x, y) {
    const tip = this._tooltip;
    tip.textContent = this._tooltipText(x, y);
    tip.style.display = 'block';
    // Kept inside the chart near the right and bottom edges.
    const left = Math.min(x + 10, Math.max(0, this._cssWidth() - tip.offsetWidth - 2));
    const top = Math.min(y + 10, Math.max(0, this._cssHeight() - tip.offsetHeight - 2));
    tip.style.left = left + 'px';
    tip.style.top = top + 'px';
  }
}

ControlClasses.iSpectrumChart = iSpectrumChart;
