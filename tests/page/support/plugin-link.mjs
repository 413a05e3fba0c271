// Joins the page in chromium to a plug-in process that speaks JSON lines on its standard streams, for
// end-to-end tests:
//   from the process, one object per line: {"script": "<JavaScript the bridge evaluates in the page>"};
//     any other line (or object without "script") is handed to `onLine` untouched;
//   to the process, one object per line: {"page": "<JSON text the page posted with IFxSendMsg>"}.
// Scripts are evaluated in arrival order, one after the other, as the web view does.

import readline from 'node:readline';

export function linkPluginProcess(editor, child, { onLine = () => {} } = {}) {
  let chain = Promise.resolve();
  const errors = [];
  editor.onMessage = (text) => {
    if (child.stdin.writable) child.stdin.write(JSON.stringify({ page: text }) + '\n');
  };
  const lines = readline.createInterface({ input: child.stdout });
  lines.on('line', (line) => {
    let parsed = null;
    try {
      parsed = JSON.parse(line);
    } catch (e) {
      parsed = null;
    }
    if (parsed && typeof parsed.script === 'string') {
      chain = chain.then(() => editor.page.evaluate(parsed.script)).catch((e) => errors.push(String(e)));
    } else {
      onLine(line, parsed);
    }
  });
  return {
    // Resolves once every script received so far has been evaluated.
    drained: () => chain,
    errors
  };
}
