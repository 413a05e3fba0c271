// Page logic: what the plug-in's tagged messages do to the page, the colour mode, the learning overlay,
// the preset list, the preferences form, the resize grip, bypass and reset.

const LEARNING_HIDE_DELAY_MS = 400;
// While learning runs the plug-in reports progress on every 50 ms tick. An overlay that hears nothing for
// this long has lost its run (a state restore or preset load ended it) and must not stay over the page.
const LEARNING_SILENCE_MS = 3000;

function IsPlainRecord(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function IsIOSPage() {
  const ua = navigator.userAgent || '';
  return /iPad|iPhone|iPod/.test(ua) || (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1) ||
    ua.indexOf('iOS') !== -1;
}

function BodyCssVariable(name) {
  return getComputedStyle(document.body).getPropertyValue(name).trim();
}

// ---- learning overlay ----

const learning = { hideTimer: null, silenceTimer: null, initialStatus: null };

function LearningElements() {
  return {
    overlay: document.getElementById('learning-overlay'),
    status: document.getElementById('learning-status'),
    progress: document.getElementById('learning-progress'),
    fill: document.getElementById('learning-progress-fill')
  };
}

function CancelLearningHide() {
  clearTimeout(learning.hideTimer);
  learning.hideTimer = null;
}

function HideLearningOverlay() {
  CancelLearningHide();
  clearTimeout(learning.silenceTimer);
  learning.silenceTimer = null;
  const { overlay } = LearningElements();
  if (overlay) overlay.classList.add('d-none');
}

function ArmLearningSilence() {
  clearTimeout(learning.silenceTimer);
  learning.silenceTimer = setTimeout(HideLearningOverlay, LEARNING_SILENCE_MS);
}

function SetLearningPercent(p, withoutTransition) {
  const { progress, fill } = LearningElements();
  if (progress) progress.textContent = Math.round(p) + '%';
  if (!fill) return;
  if (withoutTransition) {
    fill.classList.add('no-transition');
    fill.style.width = p + '%';
    requestAnimationFrame(() => fill.classList.remove('no-transition'));
  } else {
    fill.style.width = p + '%';
  }
}

// A new run starts from a clean overlay: no pending hide of the previous run, no stale text.
function ShowLearningOverlayFromZero() {
  CancelLearningHide();
  const { overlay, status } = LearningElements();
  if (status && learning.initialStatus !== null) status.textContent = learning.initialStatus;
  SetLearningPercent(0, true);
  if (overlay) overlay.classList.remove('d-none');
  ArmLearningSilence();
}

function OnLearningDone() {
  SetLearningPercent(100, false);
  CancelLearningHide();
  learning.hideTimer = setTimeout(HideLearningOverlay, LEARNING_HIDE_DELAY_MS);
}

function OnLearningProgress(data) {
  const { overlay, status } = LearningElements();
  if (!overlay) return;
  // Progress means learning runs: a "done" still waiting to close the overlay belongs to a finished run.
  CancelLearningHide();
  const wasHidden = overlay.classList.contains('d-none');
  overlay.classList.remove('d-none');
  if (status && data.msg !== undefined && data.msg !== null) status.textContent = String(data.msg);
  if (data.pct !== undefined) {
    let p = Number(data.pct);
    if (!Number.isFinite(p)) p = 0;
    p = Math.min(100, Math.max(0, p));
    if (wasHidden) SetLearningPercent(0, true);
    else SetLearningPercent(p, false);
  }
  ArmLearningSilence();
}

// ---- information record ----

function InfoText(value) {
  if (typeof value === 'string') return value.trim().length ? value : null;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

function CopyrightFallback(record) {
  const maker = InfoText(record.manufacturer) || 'Tarnel';
  const year = /(\d{4})\s*$/.exec(InfoText(record.buildDate) || '');
  return '\u00a9 ' + (year ? year[1] + ' ' : '') + maker;
}

function ApplyPlugInfo(record) {
  document.plugInfo = record;
  if (record.tilt === undefined || record.tilt === null) record.tilt = -4.5;
  if (record.dbRange === undefined || record.dbRange === null) record.dbRange = -90;
  // The preset list needs this; a record without it gives an empty factory section, not a broken list.
  if (!Array.isArray(record.factoryPresets)) record.factoryPresets = [];

  // The record's texts come from the plug-in and the host: they go in as text, never as markup.
  const values = {
    version: InfoText(record.version) || '\u2014',
    buildDate: InfoText(record.buildDate) || '\u2014',
    copyright: InfoText(record.copyright) || CopyrightFallback(record)
  };
  document.querySelectorAll('#aboutModal [data-plugin-info]').forEach((element) => {
    const key = element.getAttribute('data-plugin-info');
    if (Object.prototype.hasOwnProperty.call(values, key)) element.textContent = values[key];
  });
  const track = typeof record.trackname === 'string' && record.trackname.length ? record.trackname : 'Track with no name';
  document.querySelectorAll('.track-name').forEach((element) => { element.textContent = track; });
  handleUIModeChange(record.dark);
}

// ---- presets ----

function PresetOption(text, className, disabled) {
  const option = document.createElement('option');
  option.textContent = text;
  option.value = text;
  if (className) option.className = className;
  if (disabled) {
    option.disabled = true;
    option.style.fontWeight = 'bold';
  }
  return option;
}

function RebuildPresetList(userNames) {
  const select = document.getElementById('presets');
  if (!select) return;
  select.textContent = '';
  select.appendChild(PresetOption('Factory Presets', 'preset-heading', true));
  const factory = Array.isArray(document.plugInfo.factoryPresets) ? document.plugInfo.factoryPresets : [];
  factory.forEach((name) => select.appendChild(PresetOption(String(name), 'factory-preset', false)));
  select.appendChild(PresetOption('User Presets', 'preset-heading', true));
  userNames.forEach((name) => select.appendChild(PresetOption(String(name), 'user-preset', false)));
  select.selectedIndex = -1;
}

function OnPresetChosen() {
  const select = document.getElementById('presets');
  const option = select.options[select.selectedIndex];
  if (!option) return;
  if (option.classList.contains('factory-preset')) SAMFUI(100, -1, option.value);
  else if (option.classList.contains('user-preset')) SAMFUI(101, -1, option.value);
  else return;
  select.selectedIndex = -1;
  const close = document.querySelector('#loadPresetModal .btn-close');
  if (close) close.click();
}

// ---- colour mode ----

function ChartThemePreferences() {
  const border = BodyCssVariable('--bs-border-color') || '#999';
  const text = BodyCssVariable('--bs-body-color') || '#000';
  const light = document.documentElement.getAttribute('data-bs-theme') === 'light';
  const font = { font: 'Titillium Web, Arial, sans-serif', size: 12, weight: 'normal' };
  return {
    grid: {
      normal: { lineWidth: 1, color: border },
      emphasized: { lineWidth: 1, color: border },
      frequencyMarkerColor: border
    },
    text: { color: text, normal: Object.assign({}, font), emphasized: Object.assign({}, font) },
    spectrumPreferences: { eq: { lineColor: light ? 'rgb(255,67,205)' : 'rgba(255,205,67,1)', lineWidth: 2 } }
  };
}

function SystemPrefersDark() {
  try {
    if (window.matchMedia('(prefers-color-scheme: dark)').matches) return true;
    if (window.matchMedia('(prefers-color-scheme: light)').matches) return false;
  } catch (e) {
    // No media queries: the clock decides.
  }
  const hour = new Date().getHours();
  return hour >= 19 || hour < 7;
}

function handleUIModeChange(mode) {
  let m = NaN;
  if (typeof mode === 'number') m = mode;
  else if (typeof mode === 'string' && mode.trim() !== '') m = Number(mode);
  const root = document.documentElement;
  if (m === 1) root.setAttribute('data-bs-theme', 'light');
  else if (m === 2) root.setAttribute('data-bs-theme', 'dark');
  else if (m === 0) root.setAttribute('data-bs-theme', SystemPrefersDark() ? 'dark' : 'light');

  if (document.chart) {
    const prefs = ChartThemePreferences();
    prefs.background = 'rgba(var(--bs-body-bg-rgb), 0.1)';
    prefs.decayTime = 2000;
    document.chart.updatePreferences(prefs);
  }
}

// ---- failed saves ----

// The plug-in reports a preset or preferences save it could not complete; without a word the page would look
// saved. The note stays this long unless closed.
const SAVE_FAILURE_SHOW_MS = 8000;
let saveFailureTimer = null;

function HideSaveFailure() {
  clearTimeout(saveFailureTimer);
  saveFailureTimer = null;
  const box = document.getElementById('save-failure');
  if (box) box.classList.add('d-none');
}

function SaveFailureText(data) {
  if (data.what === 'preferences') return 'The preferences could not be saved.';
  const name = typeof data.name === 'string' ? data.name : '';
  if (data.reason === 'name') return 'The preset "' + name + '" was not saved: that name cannot be a file name.';
  return 'The preset "' + name + '" could not be saved.';
}

function ShowSaveFailure(data) {
  const box = document.getElementById('save-failure');
  const text = document.getElementById('save-failure-text');
  if (!box || !text) return;
  // The name comes from the user: it goes in as text, never as markup.
  text.textContent = SaveFailureText(data);
  box.classList.remove('d-none');
  clearTimeout(saveFailureTimer);
  saveFailureTimer = setTimeout(HideSaveFailure, SAVE_FAILURE_SHOW_MS);
}

// ---- tagged messages ----

function OnArbitraryMessage(msgTag, msgVal) {
  let data;
  try {
    data = JSON.parse(Base64ToText(msgVal));
  } catch (e) {
    console.error('message ' + msgTag + ' is not JSON text', e);
    return;
  }
  switch (Number(msgTag)) {
    case 90:
      if (document.chart && IsPlainRecord(data) && Array.isArray(data.eq)) {
        document.chart.updateSpectrum('eq', data.eq, data.freqs);
      }
      break;
    case -2:
      if (IsPlainRecord(data)) ApplyPlugInfo(data);
      break;
    case 200:
      if (Array.isArray(data)) RebuildPresetList(data);
      break;
    case 201:
      if (IsPlainRecord(data)) ShowSaveFailure(data);
      break;
    case -900:
      OnLearningDone();
      break;
    case -901:
      if (IsPlainRecord(data)) OnLearningProgress(data);
      break;
    default:
      break;
  }
}

window.addEventListener('ArbitraryMessage', (e) => OnArbitraryMessage(e.detail.tag, e.detail.value));

// ---- bypass ----

function SyncBypassLook() {
  const button = document.getElementById('btn-bypass');
  const on = !!button && button.classList.contains('on');
  document.body.classList.toggle('bypass-on', on);
  if (document.chart) document.chart.pause(on);
}

// ---- load ----

document.addEventListener('DOMContentLoaded', () => {
  const status = document.getElementById('learning-status');
  learning.initialStatus = status ? status.textContent : null;

  const bypass = document.getElementById('btn-bypass');
  if (bypass) {
    bypass.addEventListener('click', () => setTimeout(SyncBypassLook, 10));
    // Bypass set by the host or a recalled state lights the button without a click; the page follows it.
    new MutationObserver(SyncBypassLook).observe(bypass, { attributes: true, attributeFilter: ['class'] });
  }

  const reset = document.getElementById('btn-auto-eq');
  if (reset) {
    reset.addEventListener('click', () => {
      ShowLearningOverlayFromZero();
      SAMFUI(-900, -1, 1);
      reset.blur();
    });
  }

  const presets = document.getElementById('presets');
  if (presets) presets.addEventListener('change', OnPresetChosen);

  const closeFailure = document.getElementById('save-failure-close');
  if (closeFailure) closeFailure.addEventListener('click', HideSaveFailure);

  const dark = document.getElementById('dark');
  if (dark) {
    dark.addEventListener('change', () => {
      handleUIModeChange(dark.value);
      document.plugInfo.dark = dark.value;
      SAMFUI(999, -1, JSON.stringify({ dark: dark.value }));
    });
  }
  const form = document.getElementById('preferences');
  if (form) {
    form.addEventListener('submit', (e) => e.preventDefault());
    form.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' && e.keyCode !== 13) return;
      e.preventDefault();
      const ok = document.getElementById('aboutModalOk');
      if (ok) ok.click();
    });
  }
  const about = document.getElementById('aboutModal');
  if (about) {
    about.addEventListener('shown.bs.modal', () => {
      const select = document.getElementById('dark');
      const mode = parseInt(document.plugInfo.dark, 10);
      if (select) select.value = String(Number.isFinite(mode) ? mode : 0);
    });
  }
});

// ---- set-up ----

function AddResizeGrip() {
  const grip = document.createElement('div');
  grip.id = 'resize-grip';
  Object.assign(grip.style, {
    position: 'absolute', right: '0', bottom: '0', width: '48px', height: '48px', boxSizing: 'border-box',
    borderRight: '8px solid rgb(255,205,67)', borderBottom: '8px solid rgb(255,205,67)', zIndex: '2000'
  });
  grip.addEventListener('mouseenter', () => { grip.style.cursor = 'nwse-resize'; });
  grip.addEventListener('mousedown', (e) => {
    e.preventDefault();
    const onMove = (move) => {
      const x = Math.min(document.uimaxwidth, Math.max(document.uiminwidth, move.clientX));
      const y = x / document.uiratio;
      SAMFUI(-99, -1, JSON.stringify({ x: x, y: y }));
    };
    const onUp = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
  });
  document.body.appendChild(grip);
}

function SetupIOSViewportFix() {
  const initialHeight = window.innerHeight;
  let keyboardShown = false;
  const restore = (blurInput) => {
    setTimeout(() => {
      const active = document.activeElement;
      if (blurInput && active && active.tagName === 'INPUT' && active.type === 'number') active.blur();
      window.scrollTo(0, 0);
      document.body.style.transform = '';
      document.documentElement.style.transform = '';
      document.body.style.height = '100vh';
      setTimeout(() => { document.body.style.height = ''; }, 10);
    }, 100);
  };
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', () => {
      const shown = window.visualViewport.height < initialHeight - 150;
      if (keyboardShown && !shown) restore(true);
      keyboardShown = shown;
    });
  }
  window.addEventListener('resize', () => {
    if (!keyboardShown && window.innerHeight < 0.8 * initialHeight) restore(false);
  });
}

function SetupChart() {
  const found = GetControlById('spectrum-chart');
  document.chart = Array.isArray(found) ? found[0] : found;
  if (!document.chart) return;
  const light = document.documentElement.getAttribute('data-bs-theme') === 'light';
  document.chart.addSpectrum('eq', {
    zIndex: 3, scaleId: 'eqscale', isPeakHoldEnabled: false, isDecayEnabled: false,
    preferences: {
      lineColor: light ? 'rgb(255,67,205)' : 'rgba(255,205,67,1)', lineWidth: 1, showFill: false, showPeak: false,
      trailEnabled: true, trailDuration: 500
    }
  });
  const prefs = ChartThemePreferences();
  delete prefs.spectrumPreferences;
  prefs.background = 'rgba(var(--bs-body-bg-rgb), 0.7)';
  prefs.decayTime = 2000;
  document.chart.updatePreferences(prefs);
  document.chart.setTilt(0, 'eq');
  document.chart.setTrailEnabled(true);
  document.chart.setTrailDuration(500);
}

window.addEventListener('ControlSetup', () => {
  window.addEventListener('ControlChange', RouteControlChange);

  const root = document.documentElement;
  const width = root.clientWidth || window.innerWidth;
  const height = root.clientHeight || window.innerHeight;
  document.uiratio = width / height;
  document.uiminwidth = width / 2;
  document.uimaxwidth = width * 2;

  if (!IsIOSPage()) AddResizeGrip();

  const save = document.getElementById('savePresetModalOk');
  const name = document.getElementById('presetName');
  if (save) save.addEventListener('click', () => SAMFUI(102, -1, name ? name.value : ''));

  try {
    const query = window.matchMedia('(prefers-color-scheme: dark)');
    const follow = () => handleUIModeChange(document.plugInfo.dark);
    if (query.addEventListener) query.addEventListener('change', follow);
    else if (query.addListener) query.addListener(follow);
  } catch (e) {
    // No media queries: nothing to follow.
  }

  if (window.screen && window.screen.height < 900) SAMFUI(-99, -1, JSON.stringify({ x: 800, y: 600 }));

  SetupChart();
  SyncBypassLook();
  if (IsIOSPage()) SetupIOSViewportFix();
});
