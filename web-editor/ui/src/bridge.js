// Page side of the script bridge: the calls the plug-in makes into the page (FROM DELEGATE), the messages
// the page posts back (FROM UI), the control lookups and the queues that hold whatever the plug-in sends
// before the controls exist.

// Older web views have no ResizeObserver; polling offset sizes is enough for a handful of elements.
if (typeof window.ResizeObserver === 'undefined') {
  window.ResizeObserver = class {
    constructor(callback) {
      this._callback = callback;
      this._observed = new Map();
      this._timer = null;
    }
    observe(element) {
      if (!element || this._observed.has(element)) return;
      this._observed.set(element, { width: element.offsetWidth, height: element.offsetHeight });
      this._callback([this._entryFor(element)], this);
      if (this._timer === null) this._timer = setInterval(() => this._poll(), 200);
    }
    unobserve(element) {
      this._observed.delete(element);
      if (this._observed.size === 0) this._stop();
    }
    disconnect() {
      this._observed.clear();
      this._stop();
    }
    _stop() {
      if (this._timer !== null) clearInterval(this._timer);
      this._timer = null;
    }
    _entryFor(element) {
      const width = element.offsetWidth;
      const height = element.offsetHeight;
      return {
        target: element,
        contentRect: { width, height, top: 0, left: 0, bottom: height, right: width, x: 0, y: 0 }
      };
    }
    _poll() {
      const changed = [];
      this._observed.forEach((last, element) => {
        if (element.offsetWidth !== last.width || element.offsetHeight !== last.height) {
          last.width = element.offsetWidth;
          last.height = element.offsetHeight;
          changed.push(this._entryFor(element));
        }
      });
      if (changed.length) this._callback(changed, this);
    }
  };
}

const DEBUG = false;
function debugLog(...args) {
  if (DEBUG || window.__DEBUG) console.log(...args);
}

var parameters = [];
var controls = [];
var eventQueue = [];
var paramQueue = [];
var setupReady = false;

document.plugInfo = { dark: 0, tilt: -4.5, dbRange: -90 };

// The plug-in's texts are UTF-8. atob/btoa work on Latin-1 "binary strings", so the bytes are converted
// explicitly; names in any script survive the trip both ways.
function Base64ToText(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new TextDecoder('utf-8').decode(bytes);
}

function TextToBase64(text) {
  const bytes = new TextEncoder().encode(String(text));
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

function PostToPlugin(message) {
  if (typeof IFxSendMsg === 'function') IFxSendMsg(message);
}

// ---- FROM UI ----

function SPVFUI(paramIdx, value) {
  if (value === null || value === undefined) return;
  PostToPlugin({ msg: 'SPVFUI', paramIdx: paramIdx, value: value });
}

function BPCFUI(paramIdx) {
  PostToPlugin({ msg: 'BPCFUI', paramIdx: paramIdx });
}

function EPCFUI(paramIdx) {
  PostToPlugin({ msg: 'EPCFUI', paramIdx: paramIdx });
}

function SAMFUI(msgTag, ctrlTag = -1, data = 0) {
  PostToPlugin({ msg: 'SAMFUI', msgTag: msgTag, ctrlTag: ctrlTag, data: TextToBase64(data) });
}

function SMMFUI(statusByte, dataByte1, dataByte2) {
  PostToPlugin({ msg: 'SMMFUI', statusByte: statusByte, dataByte1: dataByte1, dataByte2: dataByte2 });
}

function SSMFUI(data = 0) {
  PostToPlugin({ msg: 'SSMFUI', data: data });
}

// ---- FROM DELEGATE ----

function SPVFD(paramIdx, val) {
  if (setupReady) OnParamChange(paramIdx, val);
  else paramQueue.push([paramIdx, val]);
}

function SCVFD(ctrlTag, val) {
  const event = new CustomEvent('ControlChange', { detail: { tag: ctrlTag, value: val } });
  if (setupReady) window.dispatchEvent(event);
  else eventQueue.push(event);
}

function ApplyParamDescription(description) {
  parameters.push(description);
  GetControlByParamId(description.id).forEach((control) => control.setParamData(description));
}

function SCMFD(ctrlTag, msgTag, msgSize, msg) {
  if (msgTag !== -1) return;
  SetupControls();
  ApplyParamDescription(JSON.parse(Base64ToText(msg)));
}

function SAMFD(msgTag, dataSize, msg) {
  // A payload that is not JSON text stops here, before any effect.
  const data = JSON.parse(Base64ToText(msg));
  if (data && data.id === 'params' && Array.isArray(data.params)) {
    SetupControls();
    data.params.forEach(ApplyParamDescription);
  }
  const event = new CustomEvent('ArbitraryMessage', { detail: { tag: msgTag, value: msg } });
  if (setupReady) window.dispatchEvent(event);
  else eventQueue.push(event);
}

function SMMFD(statusByte, dataByte1, dataByte2) {
  debugLog('SMMFD', statusByte, dataByte1, dataByte2);
}

function SSMFD(offset, size, msg) {
  debugLog('SSMFD', offset, size, msg);
}

// ---- Lookups ----

function GetParameterInfo(paramIdx) {
  // Loose comparison on purpose: attributes give "2", the plug-in gives 2.
  const found = parameters.find((p) => p.id == paramIdx);
  return found === undefined ? null : found;
}

function AddControl(control) {
  controls.push(control);
}

function GetControlByParamId(id) {
  return controls.filter((c) => c.getParamIdx() == id);
}

function GetControlByMessageId(id) {
  return controls.filter((c) => c.getMessageIdx() == id);
}

function GetControlById(id) {
  const found = controls.filter((c) => c.getDomElement() && c.getDomElement().id === id);
  if (found.length === 0) return undefined;
  return found.length === 1 ? found[0] : found;
}

function OnParamChange(paramIdx, val) {
  GetControlByParamId(paramIdx).forEach((control) => {
    if (control.isCaptured()) return;
    control.setInformHostOfParamChange(false);
    control.setValue(val);
    control.setInformHostOfParamChange(true);
  });
}

function RouteControlChange(event) {
  GetControlByMessageId(event.detail.tag).forEach((control) => control.setValue(event.detail.value));
}

// ---- Set-up ----

function AttributeOrNull(element, name) {
  return element.hasAttribute(name) ? element.getAttribute(name) : null;
}

function SetupControls() {
  if (controls.length > 0) return;

  document.querySelectorAll('[data-messageid]').forEach((element) => {
    const a = (name) => AttributeOrNull(element, name);
    switch (element.getAttribute('data-controltype')) {
      case 'segment-meter':
        AddControl(new iSegmentMeter({
          id: element.id, minVal: a('data-minval'), maxVal: a('data-maxval'), zeroVal: a('data-zeroval'),
          decayTime: a('data-decaytime'), peakHold: a('data-peakhold'), messageId: a('data-messageid')
        }));
        break;
      case 'vumeter':
        AddControl(new iNeedleVUMeter({
          id: element.id, ticks: a('data-ticks'), messageId: a('data-messageid'), shape: a('data-shape'),
          redifabove: a('data-redifabove')
        }));
        break;
      case 'spectrum-chart':
        AddControl(new iSpectrumChart({
          id: element.id, minDb: a('data-mindb'), maxDb: a('data-maxdb'), messageId: a('data-messageid')
        }));
        break;
      default:
        break;
    }
  });

  const byType = {
    'switch': 'iSwitch', 'button': 'iButton', 'draggable-input': 'iDraggableInput', 'select': 'iSelect',
    'radio': 'iRadio', 'knob': 'iRotatingKnob', 'vertical-fader': 'iVerticalFader'
  };
  document.querySelectorAll('[data-paramid]').forEach((element) => {
    const a = (name) => AttributeOrNull(element, name);
    const paramData = {
      id: a('data-paramid'), min: a('data-min'), max: a('data-max'), default: a('data-default'),
      step: a('data-step'), displayType: a('data-displaytype'), label: a('data-label')
    };
    const type = element.getAttribute('data-controltype');
    const options = { id: element.id, paramData: paramData };
    if (type === 'knob' || type === 'vertical-fader') options.inputValueId = element.id + '-val';
    // Only our own control classes may be named by the attribute: a class name built from markup is
    // looked up in a fixed table or as an "i" class, never evaluated.
    const className = byType[type] || ('i' + type);
    const ControlClass = Object.prototype.hasOwnProperty.call(ControlClasses, className)
      ? ControlClasses[className] : undefined;
    if (ControlClass) {
      AddControl(new ControlClass(options));
    } else {
      debugLog('no control class for', type);
    }
  });

  window.addEventListener('ControlSetup', () => {
    setTimeout(() => {
      setupReady = true;
      const events = eventQueue;
      const values = paramQueue;
      eventQueue = [];
      paramQueue = [];
      // The page logic registers the same listener; the DOM keeps one, so each value is applied once.
      window.addEventListener('ControlChange', RouteControlChange);
      events.forEach((event) => window.dispatchEvent(event));
      values.forEach(([paramIdx, val]) => OnParamChange(paramIdx, val));
    }, 0);
  }, { once: true });
  window.dispatchEvent(new CustomEvent('ControlSetup'));
}
