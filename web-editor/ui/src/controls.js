// Control library: turns marked elements into controls bound to a parameter index or a message tag. Values
// are normalised to 0..1; every user change is posted to the plug-in with SPVFUI.

if (!Element.prototype.matches) {
  Element.prototype.matches = Element.prototype.msMatchesSelector || Element.prototype.webkitMatchesSelector ||
    function (selector) {
      const all = (this.document || this.ownerDocument).querySelectorAll(selector);
      for (let i = 0; i < all.length; i++) if (all[i] === this) return true;
      return false;
    };
}
if (!Element.prototype.closest) {
  Element.prototype.closest = function (selector) {
    let node = this;
    while (node && node.nodeType === 1) {
      if (node.matches(selector)) return node;
      node = node.parentElement || node.parentNode;
    }
    return null;
  };
}

// ---- Shared drag state (number boxes and curve points use it; knobs and faders only their own capture) ----

window._activeDraggableId = null;
const DRAGGABLE_SELECTOR = '.draggable-input, .eq-control-point';

function ReleaseDraggableElement(element) {
  const control = element._iControlInstance;
  if (control && control.isCaptured()) {
    control.setCaptured(false);
    element.classList.remove('captured-control');
  }
}

window._resetDraggableControl = function (id) {
  document.querySelectorAll(DRAGGABLE_SELECTOR).forEach((element) => {
    const control = element._iControlInstance;
    if (control && control._uniqueId === id) ReleaseDraggableElement(element);
  });
  if (window._activeDraggableId === id) window._activeDraggableId = null;
};

window._resetAllDraggableStates = function () {
  window._activeDraggableId = null;
  document.querySelectorAll(DRAGGABLE_SELECTOR).forEach(ReleaseDraggableElement);
};

window._setActiveDraggable = function (id) {
  window._resetAllDraggableStates();
  window._activeDraggableId = id;
};

document.addEventListener('mousedown', () => {
  if (window._activeDraggableId !== null) window._resetAllDraggableStates();
}, true);
document.addEventListener('mouseup', (e) => {
  if (window._activeDraggableId === null) return;
  if (e.target instanceof Element && e.target.closest(DRAGGABLE_SELECTOR)) return;
  window._resetAllDraggableStates();
});

function IsNumber(v) {
  return typeof v === 'number' && !Number.isNaN(v);
}

function NumberOr(text, fallback) {
  if (text === null || text === undefined || text === '') return fallback;
  const n = Number(text);
  return Number.isFinite(n) ? n : fallback;
}

// ---- iControl ----

class iControl {
  constructor(options = {}) {
    this._domElement = document.getElementById(options.id);
    this._height = 0;
    this._width = 0;
    this._left = 0;
    this._top = 0;
    this._readSize();
    this._captured = false;
    this._informHostOfParamChange = true;
    this._paramIdx = -1;
    this._uniqueId = 'control_' + Date.now() + '_' + Math.random().toString(36).slice(2, 11).padEnd(9, '0');
    this._minVal = 0;
    this._maxVal = 1;
    this._defaultVal = 0;
    this._value = 0;
    this._step = 10;
    this._stepRaw = 0;
    this._displayType = 0;
    this._label = '';
    this._changeCallback = () => {};
    this._suppressDomChange = false;
    this._rafPending = false;
    this._pendingValue = null;
    this._deferWhileCaptured = true;
    this._dragThresholdFactor = 0.25;
    this._receiveMessage = -1;
    this._disabled = false;

    const paramData = options.paramData;
    if (paramData) {
      this._paramIdx = NumberOr(paramData.id, -1);
      this._minVal = NumberOr(paramData.min, 0);
      this._maxVal = NumberOr(paramData.max, 1);
      this._defaultVal = NumberOr(paramData.default, 0);
      this._value = this._defaultVal;
      const step = Number(paramData.step);
      this._step = Number.isFinite(step) && step > 0 ? 1 / step : 1;
      this._displayType = NumberOr(paramData.displayType, 0);
      this._label = paramData.label === null || paramData.label === undefined ? '' : String(paramData.label);
    }
    if (options.value) this._value = Number(options.value);
    if (options.messageId !== undefined && options.messageId !== null) this._receiveMessage = Number(options.messageId);

    if (!this._domElement) return;
    this._domElement._iControlInstance = this;
    this._domElement.addEventListener('dblclick', () => {
      if (this._disabled) return;
      this.setValue(this.toNormalized(this._defaultVal));
    });
    this._watchSize();
  }

  _readSize() {
    if (!this._domElement) return;
    const style = window.getComputedStyle(this._domElement);
    this._height = parseFloat(style.height) || 0;
    this._width = parseFloat(style.width) || 0;
    this._left = parseFloat(style.left) || 0;
    this._top = parseFloat(style.top) || 0;
  }

  _watchSize() {
    const onResize = () => {
      this._readSize();
      if (this._domElement.offsetParent !== null || this._domElement.getClientRects().length > 0) this._draw();
    };
    if (typeof ResizeObserver !== 'undefined') {
      this._resizeObserver = new ResizeObserver(onResize);
      this._resizeObserver.observe(this._domElement);
    } else {
      window.addEventListener('resize', onResize);
      document.addEventListener('transitionend', onResize);
      document.addEventListener('animationend', onResize);
    }
  }

  // Redraws the element from the current value; each control class draws itself.
  _draw() {}

  getValue() { return this._value; }
  getParamIdx() { return this._paramIdx; }
  getMessageIdx() { return this._receiveMessage; }
  setMessageIdx(idx) { this._receiveMessage = idx; }
  getDomElement() { return this._domElement; }
  setCaptured(flag) { this._captured = !!flag; }
  isCaptured() { return this._captured; }
  setInformHostOfParamChange(flag) { this._informHostOfParamChange = !!flag; }
  setChangeCallback(callback) { this._changeCallback = typeof callback === 'function' ? callback : () => {}; }
  isDisabled() { return this._disabled; }

  setDisabled(flag) {
    this._disabled = !!flag;
    if (this._domElement) this._domElement.classList.toggle('disabled', this._disabled);
  }

  setParamData(description) {
    if (!description) return;
    this._minVal = Number(description.min);
    this._maxVal = Number(description.max);
    this._defaultVal = Number(description.default);
    const step = Number(description.step);
    this._stepRaw = Number.isFinite(step) && step > 0 ? step : 0;
    this._step = this._stepRaw > 0 ? 1 / this._stepRaw : 1;
    this._displayType = NumberOr(description.displayType, 0);
    this._label = description.label === null || description.label === undefined ? '' : String(description.label);
    this._draw();
  }

  fromNormalized(v) {
    const min = this._minVal;
    const max = this._maxVal;
    switch (this._displayType) {
      case 0: return min + (max - min) * v;
      case 1: {
        const a = Math.log(Math.max(min, 0.000001));
        const m = Math.log(max / Math.max(min, 0.000001));
        return Math.exp(a + v * m);
      }
      case 3: return min + Math.pow(v, 0.5) * (max - min);
      case 4: return min + Math.pow(v, 2) * (max - min);
      case 5: return min + Math.pow(v, 0.3) * (max - min);
      case 6: return min + Math.pow(v, 3) * (max - min);
      default: return undefined;
    }
  }

  toNormalized(x) {
    const min = this._minVal;
    const max = this._maxVal;
    const r = (x - min) / (max - min);
    switch (this._displayType) {
      case 0: return r;
      case 1: {
        const a = Math.log(Math.max(min, 0.000001));
        const m = Math.log(max / Math.max(min, 0.000001));
        return (Math.log(x) - a) / m;
      }
      case 3: return Math.pow(r, 2);
      case 4: return Math.pow(r, 0.5);
      case 5: return Math.pow(r, 1 / 0.3);
      case 6: return Math.pow(r, 1 / 3);
      default: return undefined;
    }
  }

  // Plain step of the parameter, or null for a continuous one.
  _plainStep() {
    const fromSteps = 1 / this._step;
    if (Number.isFinite(fromSteps) && fromSteps > 0) return fromSteps;
    return this._stepRaw > 0 ? this._stepRaw : null;
  }

  // Text for a number box: the plain value rounded to the parameter's step.
  _displayText() {
    const plain = this.fromNormalized(this._value);
    if (!IsNumber(plain)) return '';
    if (Number.isFinite(this._step) && this._step > 0) return String(Math.round(plain * this._step) / this._step);
    return String(plain);
  }

  setValue(v) {
    if (!IsNumber(v)) return;
    v = Math.min(1, Math.max(0, v));

    let threshold = 0;
    if (this._captured) {
      const step = this._plainStep();
      if (step !== null) {
        const plain = this.fromNormalized(this._value);
        const up = this.toNormalized(Math.min(Math.max(plain + step, this._minVal), this._maxVal));
        if (IsNumber(up)) threshold = this._dragThresholdFactor * Math.abs(up - this._value);
      }
    }

    // A drag move below a quarter step is held back (the tiny tolerance keeps an exact quarter step, which
    // rounding can nudge either way, on the moving side). Equal values are not sent again.
    if (Math.abs(v - this._value) < threshold * (1 - 1e-9)) return;
    if (v === this._value) return;
    this._value = v;
    this._pendingValue = v;
    this._draw();

    if (this._captured && this._deferWhileCaptured) {
      if (!this._rafPending) {
        this._rafPending = true;
        requestAnimationFrame(() => {
          this._rafPending = false;
          if (this._pendingValue !== null) {
            const pending = this._pendingValue;
            this._pendingValue = null;
            this._flushChange(pending);
          }
        });
      }
      return;
    }
    if (this._pendingValue !== null) {
      const pending = this._pendingValue;
      this._pendingValue = null;
      this._flushChange(pending);
    }
  }

  _flushChange(valueForPeers) {
    if (this._informHostOfParamChange) SPVFUI(this._paramIdx, this._value);
    this._changeCallback(this.fromNormalized(this._value));
    if (!this._suppressDomChange && this._domElement) this._domElement.dispatchEvent(new Event('change'));
    if (this._informHostOfParamChange) {
      GetControlByParamId(this._paramIdx).forEach((peer) => {
        if (peer === this) return;
        const suppressed = peer._suppressDomChange;
        const informing = peer._informHostOfParamChange;
        peer._suppressDomChange = true;
        peer._informHostOfParamChange = false;
        peer.setValue(valueForPeers);
        peer._suppressDomChange = suppressed;
        peer._informHostOfParamChange = informing;
      });
    }
  }
}

// ---- Number box wiring shared by knobs and faders ----

function BindValueBox(control, box) {
  if (!box) return;
  const commit = () => {
    const plain = parseFloat(box.value);
    if (Number.isFinite(plain)) control.setValue(control.toNormalized(plain));
    box.value = control._displayText();
  };
  box.addEventListener('click', () => { if (!control._disabled) box.select(); });
  if (box.tagName === 'SELECT') {
    box.addEventListener('change', () => { if (!control._disabled) commit(); });
    return;
  }
  box.addEventListener('blur', () => { if (!control._disabled) commit(); });
  box.addEventListener('keydown', (e) => {
    if (control._disabled || e.keyCode !== 13) return;
    e.preventDefault();
    box.blur();
  });
}

function ShowInBox(control, box) {
  // The user's half-typed text is not overwritten by a value arriving meanwhile.
  if (box && document.activeElement !== box) box.value = control._displayText();
}

// ---- iDraggable ----

class iDraggable extends iControl {
  constructor(options = {}) {
    super(options);
    this._horizontal = !!options.horizontal;
    this._gearing = this._horizontal ? 2 : 4;
    this._startX = -1;
    this._startY = -1;
    const element = this._domElement;
    if (!element) return;

    element.addEventListener('mouseenter', () => {
      if (this._captured || this._disabled) return;
      element.style.cursor = this._horizontal ? 'ew-resize' : 'ns-resize';
    });
    element.addEventListener('mouseleave', () => { element.style.cursor = 'initial'; });
    element.addEventListener('wheel', (e) => {
      e.preventDefault();
      if (this._disabled) return;
      const gearing = this._effectiveGearing(e);
      const delta = this._horizontal ? (e.deltaY / 100) * 0.05 / gearing : -(e.deltaY / 100) * 0.05 / gearing;
      this.setValue(this._value + delta);
    }, { passive: false });
    element.addEventListener('mousedown', (e) => this._press(e, e.buttons === 1 ? e : null));
    element.addEventListener('touchstart', (e) => this._press(e, e.changedTouches[0] || null), { passive: true });
    document.addEventListener('mousemove', (e) => {
      if (!this._captured || this._disabled) return;
      let point = null;
      if (e.buttons === 1) {
        e.preventDefault();
        point = e;
      }
      this._dragTo(point, e);
    });
    document.addEventListener('mouseup', (e) => this._release(e));
    element.addEventListener('touchend', (e) => this._release(e));

    new MutationObserver(() => this._readSize()).observe(element, { attributes: true, childList: true });
  }

  // Shift gives four times finer steps for as long as it is held; read from each event, so key repeat
  // cannot compound it.
  _effectiveGearing(e) {
    return e && e.shiftKey ? this._gearing * 4 : this._gearing;
  }

  _press(e, point) {
    if (this._disabled) return;
    window._resetAllDraggableStates();
    controls.forEach((other) => {
      if (other !== this && other.isCaptured()) {
        other.setCaptured(false);
        if (other.getDomElement()) other.getDomElement().classList.remove('captured-control');
      }
    });
    this._startX = point ? point.clientX : -1;
    this._startY = point ? point.clientY : -1;
    this.setCaptured(true);
    this._domElement.classList.add('captured-control');
  }

  _dragTo(point, e) {
    let delta = 0;
    const x = point ? point.clientX : -1;
    const y = point ? point.clientY : -1;
    if (point && this._startX !== -1 && this._startY !== -1) {
      const gearing = this._effectiveGearing(e);
      delta = this._horizontal
        ? (this._startX - x) / (this._width || 1) * 0.5 / gearing
        : (this._startY - y) / (this._height || 1) * 0.5 / gearing;
    }
    this.setValue(this._value + delta);
    this._startX = x;
    this._startY = y;
  }

  _release(e) {
    const target = e && e.target;
    if (target instanceof Element && (target.tagName === 'SELECT' || target.tagName === 'OPTION' ||
        target.closest('select'))) return;
    if (!this._captured) return;
    this.setCaptured(false);
    this._domElement.classList.remove('captured-control');
    if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
    this._domElement.blur();
  }
}

// ---- iRotatingKnob ----

class iRotatingKnob extends iDraggable {
  constructor(options = {}) {
    super(options);
    this._gearing = 2;
    const element = this._domElement;
    this._rotator = element ? element.querySelector('.rotator') : null;
    if (!this._rotator && element) {
      const object = element.querySelector('object');
      const svg = object && object.contentDocument;
      if (svg) this._rotator = svg.querySelector('.rotator');
    }
    if (this._rotator) this._rotator.style.transformOrigin = '50% 50%';
    this._valueBox = options.inputValueId ? document.getElementById(options.inputValueId) : null;
    BindValueBox(this, this._valueBox);
    this._draw();
  }

  _draw() {
    if (this._rotator) {
      const angle = Math.min(135, Math.max(-135, -135 + 270 * this._value));
      this._rotator.style.transform = 'rotate(' + angle + 'deg)';
    }
    ShowInBox(this, this._valueBox);
  }
}

// ---- iVerticalFader ----

class iVerticalFader extends iDraggable {
  constructor(options = {}) {
    super(options);
    this._gearing = 0.5;
    this._cursor = this._domElement ? this._domElement.querySelector('.cursor') : null;
    this._valueBox = options.inputValueId ? document.getElementById(options.inputValueId) : null;
    BindValueBox(this, this._valueBox);
    window.addEventListener('resize', () => this.updateFader());
    this._draw();
  }

  updateFader() {
    if (!this._cursor || !this._domElement) return;
    const travel = Math.max(0, this._domElement.clientHeight - this._cursor.offsetHeight);
    this._cursor.style.transform = 'translate(0px, ' + (-this._value * travel) + 'px)';
  }

  _draw() {
    this.updateFader();
    ShowInBox(this, this._valueBox);
  }
}

// ---- iDraggableInput ----

class iDraggableInput extends iDraggable {
  constructor(options = {}) {
    super(options);
    const element = this._domElement;
    if (!element) return;
    element.classList.add('draggable-input');
    const attrMin = parseFloat(element.getAttribute('min'));
    const attrMax = parseFloat(element.getAttribute('max'));
    this._attrMin = Number.isFinite(attrMin) ? attrMin : null;
    this._attrMax = Number.isFinite(attrMax) ? attrMax : null;

    const commit = () => {
      const plain = parseFloat(element.value);
      if (Number.isFinite(plain)) this.setValue(this.toNormalized(plain));
      element.value = this._displayText();
    };
    element.addEventListener('blur', () => { if (!this._disabled) commit(); });
    element.addEventListener('keydown', (e) => {
      if (this._disabled || e.keyCode !== 13) return;
      e.preventDefault();
      element.blur();
    });
    element.addEventListener('click', (e) => { if (!this._disabled && e.detail > 0) element.select(); });
    element.addEventListener('mousedown', () => window._setActiveDraggable(this._uniqueId));

    this._touch = null;
    element.addEventListener('touchstart', (e) => {
      if (this._disabled) return;
      const t = e.changedTouches[0];
      this._touch = { time: Date.now(), x: t.clientX, y: t.clientY, moved: false };
      e.preventDefault();
      window._setActiveDraggable(this._uniqueId);
    }, { passive: false });
    document.addEventListener('touchmove', (e) => {
      if (!this._touch || !this._captured) return;
      const t = e.changedTouches[0];
      if (Math.abs(t.clientX - this._touch.x) > 5 || Math.abs(t.clientY - this._touch.y) > 5) this._touch.moved = true;
      this._dragTo(t, e);
    }, { passive: true });
    element.addEventListener('touchend', () => {
      const touch = this._touch;
      this._touch = null;
      if (touch && !touch.moved && Date.now() - touch.time < 200) {
        element.focus();
        setTimeout(() => element.select(), 10);
      }
    });
    this._draw();
  }

  setValue(v) {
    if (!IsNumber(v)) return;
    if (this._attrMin !== null || this._attrMax !== null) {
      let plain = this.fromNormalized(Math.min(1, Math.max(0, v)));
      if (this._attrMin !== null) plain = Math.max(this._attrMin, plain);
      if (this._attrMax !== null) plain = Math.min(this._attrMax, plain);
      v = this.toNormalized(plain);
    }
    super.setValue(v);
  }

  _draw() {
    ShowInBox(this, this._domElement);
  }
}

// ---- iSwitch, iButton, iSelect, iRadio, iText ----

class iSwitch extends iControl {
  constructor(options = {}) {
    super(options);
    if (!this._domElement) return;
    this._domElement.addEventListener('click', () => {
      if (this._disabled) return;
      this.setValue(this._value === 0 ? 1 : 0);
      this._draw();
      this._domElement.blur();
    });
    this._draw();
  }

  _draw() {
    const element = this._domElement;
    if (!element) return;
    const on = this._value === 1;
    if (element.type === 'checkbox') element.checked = on;
    else element.classList.toggle('on', on);
  }
}

class iButton extends iControl {
  constructor(options = {}) {
    super(options);
    if (!this._domElement) return;
    this._domElement.addEventListener('click', () => {
      if (this._disabled) return;
      this.setValue(1);
      this.setValue(0);
    });
  }
}

class iSelect extends iControl {
  constructor(options = {}) {
    super(options);
    if (!this._domElement) return;
    this._domElement.addEventListener('change', () => {
      if (this._disabled) return;
      const suppressed = this._suppressDomChange;
      this._suppressDomChange = true;
      this.setValue(this.toNormalized(Number(this._domElement.value)));
      this._suppressDomChange = suppressed;
      this._domElement.blur();
    });
    this._draw();
  }

  _draw() {
    const plain = this.fromNormalized(this._value);
    if (this._domElement && IsNumber(plain)) this._domElement.value = String(Math.round(plain));
  }
}

class iRadio extends iControl {
  constructor(options = {}) {
    super(options);
    if (!this._domElement) return;
    this._domElement.addEventListener('click', () => {
      if (this._disabled) return;
      this._domElement.blur();
      this.setValue(this.toNormalized(Number(this._domElement.getAttribute('value'))));
      this._draw();
    });
    this._draw();
  }

  _draw() {
    const element = this._domElement;
    if (!element) return;
    const plain = this.fromNormalized(this._value);
    // Loose on purpose: the attribute is text, the value a number.
    element.checked = element.getAttribute('value') == plain;
  }
}

class iText extends iControl {
  constructor(options = {}) {
    super(options);
    if (!this._domElement) return;
    this._domElement.addEventListener('input', () => {
      if (this._disabled) return;
      this.setValue(this.toNormalized(Number(this._domElement.value)));
    });
    this._draw();
  }

  _draw() {
    const plain = this.fromNormalized(this._value);
    if (this._domElement && document.activeElement !== this._domElement && IsNumber(plain)) {
      this._domElement.value = String(plain);
    }
  }
}

// ---- iSegmentMeter ----

// "true"/"false" (any case) or a number; the attribute's text is never run as script.
function ParseFlag(text, fallback) {
  if (text === null || text === undefined) return fallback;
  if (typeof text === 'boolean') return text;
  const t = String(text).trim().toLowerCase();
  if (t === 'true') return true;
  if (t === 'false' || t === '' || t === 'null' || t === 'undefined') return false;
  const n = Number(t);
  return Number.isFinite(n) ? n !== 0 : fallback;
}

class iSegmentMeter extends iControl {
  constructor(options = {}) {
    super(options);
    this._minVal = NumberOr(options.minVal, 0);
    this._maxVal = NumberOr(options.maxVal, 1);
    this._zeroVal = NumberOr(options.zeroVal, this._minVal);
    this._decayTime = NumberOr(options.decayTime, 100);
    this._peakHold = ParseFlag(options.peakHold, true);
    this._segments = this._domElement ? Array.from(this._domElement.children) : [];
    this._nrSegments = NumberOr(options.nrSegments, this._segments.length);
    this._value = this._minVal - 1;
    this._peak = this._minVal;
    this._redrawPending = false;

    if (this._decayTime > 0) {
      setInterval(() => {
        if (this._value > this._minVal) {
          this._value -= 1;
          this._requestRedraw();
        }
      }, this._decayTime);
    }
    setInterval(() => {
      if (this._peak > this._minVal) {
        this._peak = this._minVal;
        this._requestRedraw();
      }
    }, 3000);
    this._requestRedraw();
  }

  setValue(v) {
    if (!IsNumber(v)) return;
    v = Math.floor(v);
    if (this._decayTime === 0) {
      this._value = v;
      this._maxVal = v;
    }
    if (v > this._value) this._value = v;
    if (v > this._peak) this._peak = v;
    this._requestRedraw();
  }

  _requestRedraw() {
    if (this._redrawPending) return;
    this._redrawPending = true;
    requestAnimationFrame(() => {
      this._redrawPending = false;
      this._draw();
    });
  }

  _draw() {
    const value = this._value;
    const zero = this._zeroVal;
    this._segments.forEach((segment) => {
      const s = Number(segment.getAttribute('data-value'));
      let lit = (zero <= s && s <= value) || (value <= s && s <= zero);
      if (this._peakHold && this._peak > this._minVal && s === this._peak) lit = true;
      segment.classList.toggle('meter-on', lit);
    });
  }
}

// ---- iNeedleVUMeter ----

class iNeedleVUMeter extends iControl {
  constructor(options = {}) {
    super(options);
    const ticksText = options.ticks === null || options.ticks === undefined ? '' : String(options.ticks);
    const parsed = ticksText.split(',').map((t) => parseInt(t, 10)).filter((t) => Number.isFinite(t));
    this._ticks = parsed.length ? parsed : [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3];
    this._shape = options.shape === 'lin' ? 'lin' : 'log';
    this._redIfAbove = NumberOr(options.redifabove, 0);
    this._min = this._ticks[0];
    this._max = this._ticks[this._ticks.length - 1];
    this._target = this._min;
    this._level = this._min;
    this._previous = this._min;
    this._buildSvg();
    const animate = () => {
      this._animateNeedle();
      requestAnimationFrame(animate);
    };
    requestAnimationFrame(animate);
  }

  _tickX(dB) {
    if (this._shape === 'lin') return 250 + (3 * dB + 1) * 400 / 200;
    return Math.exp(Math.log(1.055) * 2.1 * dB) * 400 / 1.5;
  }

  _buildSvg() {
    if (!this._domElement) return;
    const ns = 'http://www.w3.org/2000/svg';
    const make = (name, attrs) => {
      const node = document.createElementNS(ns, name);
      Object.keys(attrs).forEach((k) => node.setAttribute(k, attrs[k]));
      return node;
    };
    const svg = make('svg', { viewBox: '0 0 400 220', width: '100%', height: '100%' });
    const scale = make('g', { transform: 'translate(60, 50) scale(0.7,1)' });
    this._ticks.forEach((dB) => {
      const x = this._tickX(dB);
      const alert = dB > this._redIfAbove;
      scale.appendChild(make('line', {
        x1: x, y1: 10, x2: x, y2: 20, 'stroke-width': 4, stroke: alert ? 'red' : 'black', class: alert ? 'tick-alert' : 'tick'
      }));
      const label = make('text', {
        x: x, y: 50, 'font-family': 'Arial', 'font-size': 22, 'text-anchor': 'middle',
        fill: alert ? 'red' : 'black', class: alert ? 'label-alert' : 'label'
      });
      label.textContent = String(dB);
      scale.appendChild(label);
    });
    svg.appendChild(scale);
    this._needle = make('g', { transform: 'translate(200, 220) scale(-1,-1)' });
    this._needle.appendChild(make('line', { x1: 0, y1: 0, x2: 0, y2: 200, stroke: 'black', 'stroke-width': 4 }));
    svg.appendChild(this._needle);
    svg.appendChild(make('circle', { cx: 200, cy: 220, r: 30, fill: 'black' }));
    this._domElement.appendChild(svg);
  }

  setValue(v) {
    if (IsNumber(v)) this._target = v;
  }

  _animateNeedle() {
    if (!this._needle) return;
    const a = Math.pow(0.001, 1 / (0.3 * 60));
    for (let i = 0; i < 2; i++) {
      this._level = a * (this._previous - this._target) + this._target;
      this._previous = this._level;
    }
    const level = Math.min(this._max, Math.max(this._min, this._level));
    const x = 60 + this._tickX(level) * 0.7;
    const angle = Math.atan((x - 200) / 220) * 180 / Math.PI;
    this._needle.setAttribute('transform', 'translate(200, 220) scale(-1,-1) rotate(' + angle + ')');
  }
}

// The control classes that markup may name through "data-controltype".
const ControlClasses = {
  iControl, iDraggable, iRotatingKnob, iVerticalFader, iDraggableInput, iSwitch, iButton, iSelect, iRadio, iText,
  iSegmentMeter, iNeedleVUMeter
};
