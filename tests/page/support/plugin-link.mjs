// Joins the page in chromium to a plug-in process that speaks JSON lines on its standard streams, for
// end-to-end tests:
//   from the process, one object per line: {"script": "<JavaScript the bridge evaluates in the page>"};
//     any other line (or object without "script") is handed to `onLine` untouched;
//   to the process, one object per line: {"page": "<JSON text the page posted with IFxSendMsg>"}.
// Scripts are evaluated in arrival order, one after the other, as the web view does. Those that arrive while
// the page is still busy with earlier ones go over together in one evaluation, each with its own failure and
// the page's pending reactions (observers, promise callbacks) run in between: one round trip to the browser
// per script would let a busy machine's page fall ever further behind the plug-in's ticks.

import readline from 'node:readline';

export function linkPluginProcess(editor, child, { onLine = () => {} } = {}) {
  let chain = Promise.resolve();
  const waiting = [];
  const errors = [];
  const evaluateWaiting = async () => {
    if (waiting.length === 0) return;
    const scripts = waiting.splice(0);
    try {
      const failures = await editor.page.evaluate(async (list) => {
        const failed = [];
        for (const script of list) {
          try {
            (0, eval)(script);
          } catch (e) {
            failed.push(String(e));
          }
          await null;
        }
        return failed;
      }, scripts);
      errors.push(...failures);
    } catch (e) {
      errors.push(String(e));
    }
  };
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
      waiting.push(parsed.script);
      chain = chain.then(evaluateWaiting);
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
