#!/usr/bin/env python3
"""Real-host checks of a VST 3 bundle with Debian's ardour: its plug-in scanner and its headless Lua
session tool.

  scan:    the scanner accepts the bundle (no "[ERROR]" line) and its cache entry describes exactly one
           class with the expected name, vendor, category and channel counts.
  session: a session on the dummy backend runs the plug-in on a stereo track after a noise generator with
           the given parameters, renders audio through it (finite, not silent), is saved, reloaded in a
           new process, and shows the same parameter values and the same plug-in state.

Each ardour step is its own process: closing one session and loading another in one process can hang.
"""
import argparse
import base64
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ARDOUR_LIB = "/usr/lib/ardour7"
HERE = os.path.dirname(os.path.abspath(__file__))
# Debian's "BWAV 32float Export" format: 32-bit float samples, so the check sees non-finite values too.
FLOAT_FORMAT_ID = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"
PRESET_ID = "5e7a1c2b-0d3f-4a61-9b7e-2c1f0a9d8e11"
PRESET = """<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="%s" name="host check float">
  <ExportFormat id="%s"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
""" % (PRESET_ID, FLOAT_FORMAT_ID)

failures = []
passes = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    (passes if ok else failures).append(what)
    return ok


class Workspace:
    """Private config, cache and plug-in folders, so nothing of the user's ardour set-up takes part."""

    def __init__(self, bundle, keep):
        self.root = tempfile.mkdtemp(prefix="tp-ardour-")
        self.keep = keep
        self.vst3 = os.path.join(self.root, "vst3")
        os.makedirs(self.vst3)
        self.bundle = os.path.join(self.vst3, os.path.basename(os.path.normpath(bundle)))
        shutil.copytree(bundle, self.bundle, symlinks=True)
        self.env = dict(os.environ)
        self.env.update(XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                        XDG_CACHE_HOME=os.path.join(self.root, "cache"), VST3_PATH=self.vst3,
                        HOME=self.root)
        self.env.pop("DISPLAY", None)
        export_cfg = os.path.join(self.root, "config", "ardour7", "export")
        os.makedirs(export_cfg)
        with open(os.path.join(export_cfg, "host-check.preset"), "w") as f:
            f.write(PRESET)

    def close(self):
        if self.keep:
            print("workspace kept:", self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def run(self, argv, extra_env=None, timeout=180):
        """Runs one host tool in its own process group; a run past the timeout is killed with its children
        and reported like a death by signal (return code -9)."""
        env = dict(self.env)
        env.update(extra_env or {})
        p = subprocess.Popen(argv, env=env, cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            out, _ = p.communicate(timeout=timeout)
            rc = p.returncode
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            out, _ = p.communicate()
            rc = -signal.SIGKILL
            out += b"\n(killed after %d s without finishing)" % timeout
        lines = [l for l in out.decode("utf-8", "replace").splitlines() if "MIDI buffer of size" not in l and l.strip()]
        return rc, lines

    def scan(self):
        env = {"LD_LIBRARY_PATH": ARDOUR_LIB}
        return self.run([os.path.join(ARDOUR_LIB, "ardour-vst3-scanner"), "-f", self.bundle], env)

    def lua(self, script, env, before_retry=None):
        rc, lines = self.run(["ardour7-lua", os.path.join(HERE, script)], env)
        for l in lines:
            print("   |", l)
        if rc < 0:
            # The session tool itself died from a signal or hung (now and then it crashes while shutting down
            # or stalls starting the engine on a loaded machine); the step is repeated once from the same
            # saved files, and a second such end is a failure.
            print("   (ardour7-lua ended by signal %d; running %s once more)" % (-rc, script), flush=True)
            if before_retry:
                before_retry()
            rc, lines = self.run(["ardour7-lua", os.path.join(HERE, script)], env)
            for l in lines:
                print("   |", l)
        return rc, lines


def cache_entries(ws):
    folder = os.path.join(ws.root, "cache", "ardour7", "vst")
    entries = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".v3i"):
            root = ET.parse(os.path.join(folder, name)).getroot()
            entries += [e.attrib for e in root.iter("VST3Info")]
    return entries


def do_scan(ws, args):
    rc, lines = ws.scan()
    for l in lines:
        print("   |", l)
    check(rc == 0, "scanner exit code 0 (got %d)" % rc)
    check(not any("[ERROR]" in l for l in lines), "scanner printed no [ERROR] line")
    entries = cache_entries(ws)
    if not check(len(entries) == 1, "cache holds one class (got %d)" % len(entries)):
        return
    e = entries[0]
    for key, want in (("name", args.name), ("vendor", args.vendor), ("category", args.category),
                      ("n_inputs", str(args.inputs)), ("n_outputs", str(args.outputs))):
        check(e.get(key) == want, "cache %s = %r (got %r)" % (key, want, e.get(key)))


def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    fmt, samples, pos = None, None, 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if not fmt or fmt[0] != 3 or fmt[5] != 32 or samples is None:
        raise ValueError("not 32-bit float: %r" % (fmt,))
    return fmt[1], struct.unpack("<%df" % (len(samples) // 4), samples[:len(samples) // 4 * 4])


def component_state(session_file, plugin):
    """The plug-in's component state from a saved session: ardour keeps it as a VST 3 preset chunk."""
    root = ET.parse(session_file).getroot()
    for proc in root.iter("Processor"):
        if proc.get("type") == "vst3" and proc.get("name") == plugin:
            chunk = base64.b64decode(proc.find("vst3/chunk").text)
            assert chunk[:4] == b"VST3", "chunk is no VST 3 preset"
            list_at = struct.unpack("<q", chunk[40:48])[0]
            assert chunk[list_at:list_at + 4] == b"List"
            count = struct.unpack("<i", chunk[list_at + 4:list_at + 8])[0]
            for i in range(count):
                at = list_at + 8 + i * 20
                cid = chunk[at:at + 4]
                off, size = struct.unpack("<qq", chunk[at + 4:at + 20])
                if cid == b"Comp":
                    return chunk[off:off + size]
    return None


def describe_state(comp):
    """The JSON state document at the front of the component state, when there is one."""
    import json
    if len(comp) >= 4:
        n = struct.unpack("<i", comp[:4])[0]
        if 0 < n <= len(comp) - 4:
            try:
                return json.loads(comp[4:4 + n].decode("utf-8"))
            except ValueError:
                return None
    return None


def do_session(ws, args):
    rc, lines = ws.scan()
    if not check(rc == 0 and cache_entries(ws), "bundle scanned into the private cache"):
        return
    sess_dir = os.path.join(ws.root, "session")
    export_dir = os.path.join(ws.root, "render")
    os.makedirs(export_dir)
    env = {"TP_SESSION_DIR": sess_dir, "TP_SESSION_NAME": "hostcheck", "TP_PLUGIN_NAME": args.name,
           "TP_PARAMS": ";".join(args.param), "TP_EXPORT_DIR": export_dir,
           "TP_EXPORT_FRAMES": str(int(48000 * args.seconds)), "TP_PRESET_ID": PRESET_ID}

    rc, lines = ws.lua("ardour_create.lua", env, lambda: shutil.rmtree(sess_dir, ignore_errors=True))
    if not check(rc == 0 and any(l.startswith("OK\tcreate") for l in lines), "session created with the plug-in"):
        return
    rc, lines = ws.lua("ardour_export.lua", env)
    if not check(rc == 0 and any(l.startswith("OK\texport") for l in lines), "session rendered and saved"):
        return
    channels, samples = read_float_wav(os.path.join(export_dir, "render.wav"))
    frames = len(samples) // max(channels, 1)
    check(channels == 2 and frames == int(48000 * args.seconds), "render is stereo, %d frames" % frames)
    check(all(math.isfinite(x) for x in samples), "rendered audio is finite")
    rms = math.sqrt(sum(x * x for x in samples) / max(len(samples), 1))
    check(rms > 1e-4, "rendered audio is not silent (rms %.6f)" % rms)

    rc, lines = ws.lua("ardour_reload.lua", env)
    if not check(rc == 0 and any(l.startswith("OK\treload") for l in lines), "session reloaded in a new process"):
        return
    got = {}
    for l in lines:
        parts = l.split("\t")
        if parts[0] == "PARAM" and len(parts) == 3:
            got[parts[1]] = float(parts[2])
    for item in args.param:
        label, value = item.split("=", 1)
        check(label in got and abs(got[label] - float(value)) < 1e-4,
              "parameter %r reloaded as %s (got %s)" % (label, value, got.get(label)))
    saved = component_state(os.path.join(sess_dir, "hostcheck.ardour"), args.name)
    reloaded = component_state(os.path.join(sess_dir, "reloaded.ardour"), args.name)
    check(saved is not None and reloaded is not None, "plug-in state present in both saved sessions")
    if saved is None or reloaded is None:
        return
    doc_saved, doc_reloaded = describe_state(saved), describe_state(reloaded)
    if doc_saved is None:
        check(saved == reloaded, "plug-in state after reload is byte-identical (%d bytes)" % len(saved))
        return
    print("   state:", doc_saved)
    check(doc_reloaded is not None and doc_saved.get("learningState") == doc_reloaded.get("learningState"),
          "learning state reloaded exactly as saved")
    # ardour keeps parameter values as 32-bit floats and sets them again on load, so a value may come back
    # a float's rounding away from the saved double.
    a = doc_saved.get("params", [])
    b = (doc_reloaded or {}).get("params", [])
    same = len(a) == len(b) and all(x.get("name") == y.get("name") and abs(x.get("value", 0) - y.get("value", 0)) < 1e-4
                                    for x, y in zip(a, b))
    check(same, "parameters in the state reloaded as saved")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("command", choices=["scan", "session"])
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--vendor", default="")
    ap.add_argument("--category", default="Fx")
    ap.add_argument("--inputs", type=int, default=2)
    ap.add_argument("--outputs", type=int, default=2)
    ap.add_argument("--param", action="append", default=[],
                    help="Label=value, in the parameter's own units (ardour converts through the controller)")
    ap.add_argument("--seconds", type=float, default=2.0)
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    args = ap.parse_args()
    tool = os.path.join(ARDOUR_LIB, "ardour-vst3-scanner") if args.command == "scan" else "ardour7-lua"
    if not shutil.which(tool):
        # Only the full tools/setup.sh installs ardour. This one line is what the tests' skip pattern matches.
        print("skipped: %s is not installed: run tools/setup.sh" % tool)
        return 0
    if not os.path.isdir(args.bundle):
        print("no bundle at", args.bundle)
        return 1
    ws = Workspace(args.bundle, args.keep)
    try:
        (do_scan if args.command == "scan" else do_session)(ws, args)
    except Exception as e:  # a broken host tool or file is a failed check, with its reason
        check(False, "unexpected: %r" % (e,))
    finally:
        ws.close()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
