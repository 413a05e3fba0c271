#!/usr/bin/env node
// Assembles the editor page into one self-contained HTML document: scripts and styles inline, fonts and
// pictures as data URLs. The plug-in loads it as a string without a base URL, so nothing may point outside.
//
// usage: node tools/assemble.mjs --out <file>

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const srcDir = path.join(uiDir, 'src');
const modulesDir = path.join(uiDir, 'node_modules');

function fail(message) {
  console.error('assemble: ' + message);
  process.exit(1);
}

function argument(name) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : null;
}

function read(file, encoding = 'utf8') {
  if (!fs.existsSync(file)) fail(`missing ${path.relative(uiDir, file)} (run tools/setup.sh, which runs npm ci)`);
  return fs.readFileSync(file, encoding);
}

function withoutSourceMap(text) {
  return text.replace(/\n?\/[*/]# sourceMappingURL=[^\n]*?(\*\/)?\s*$/, '\n');
}

// The versions the page is built and tested with; a lock file drifting to others must not pass unnoticed.
function checkVersion(text, version, what) {
  if (!new RegExp('Bootstrap\\s+v' + version.replace(/\./g, '\\.') + '\\b').test(text.slice(0, 400))) {
    fail(`${what} is not Bootstrap ${version}`);
  }
}

const bootstrapCss = withoutSourceMap(read(path.join(modulesDir, 'bootstrap-css/dist/css/bootstrap.min.css')))
  .replace(/^@charset "UTF-8";/, '');
checkVersion(bootstrapCss, '5.3.0-alpha1', 'the style sheet');
const bootstrapJs = withoutSourceMap(read(path.join(modulesDir, 'bootstrap-js/dist/js/bootstrap.bundle.min.js')));
checkVersion(bootstrapJs, '5.3.2', 'the script bundle');

const scripts = {
  'bridge.js': read(path.join(srcDir, 'bridge.js')),
  'controls.js': read(path.join(srcDir, 'controls.js')),
  'spectrum-chart.js': read(path.join(srcDir, 'spectrum-chart.js')),
  'page.js': read(path.join(srcDir, 'page.js')),
  'bootstrap-js': bootstrapJs
};
const styles = {
  'bootstrap-css': bootstrapCss,
  'editor.css': read(path.join(srcDir, 'editor.css'))
};

function dataUrl(mime, file) {
  return `data:${mime};base64,` + read(file, null).toString('base64');
}

const assets = {
  'plugin-logo': dataUrl('image/svg+xml', path.join(srcDir, 'assets/plugin-logo.svg')),
  'maker-logo': dataUrl('image/svg+xml', path.join(srcDir, 'assets/maker-logo.svg')),
  'oxanium': dataUrl('font/woff', path.join(modulesDir, '@fontsource/oxanium/files/oxanium-latin-400-normal.woff')),
  'titillium-web': dataUrl('font/woff2',
    path.join(modulesDir, '@fontsource/titillium-web/files/titillium-web-latin-400-normal.woff2'))
};

function replaceAssets(text) {
  return text.replace(/@asset:([a-z0-9-]+)/g, (whole, name) => {
    if (!(name in assets)) fail(`unknown asset ${name}`);
    return assets[name];
  });
}

let html = read(path.join(srcDir, 'editor.html'));
html = html.replace(/\/\*@inline-script ([^*]+)\*\//g, (whole, name) => {
  if (!(name in scripts)) fail(`unknown script ${name}`);
  // A literal end tag inside a script would end the element early.
  return scripts[name].replace(/<\/script/gi, '<\\/script');
});
html = html.replace(/\/\*@inline-style ([^*]+)\*\//g, (whole, name) => {
  if (!(name in styles)) fail(`unknown style sheet ${name}`);
  if (/<\/style/i.test(styles[name])) fail(`${name} contains a style end tag`);
  return replaceAssets(styles[name]);
});
html = replaceAssets(html);

if (/@asset:|\/\*@inline-/.test(html)) fail('a placeholder was left in the document');
// Nothing may be fetched: no resource attribute, style url() or import may name another place. The one
// link in the about box is followed only when the user clicks it.
const external = [
  /\s(?:src|srcset|poster|data|background|action|formaction)\s*=\s*["']?\s*(?:[a-z][a-z0-9+.-]*:)?\/\//i,
  /<link\b/i,
  /url\(\s*["']?\s*(?:https?:|\/\/)/i,
  /@import\b/i
].find((pattern) => pattern.test(html));
if (external) fail(`the document refers to an outside resource (${external})`);

const out = argument('--out');
if (!out) fail('usage: assemble.mjs --out <file>');
fs.mkdirSync(path.dirname(path.resolve(out)), { recursive: true });
const temporary = path.resolve(out) + '.tmp';
fs.writeFileSync(temporary, html);
fs.renameSync(temporary, path.resolve(out));
console.log(`assemble: ${path.resolve(out)} (${Buffer.byteLength(html)} bytes)`);
