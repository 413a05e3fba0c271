#!/usr/bin/env python3
"""tools/setup.sh waits for another apt or dpkg to finish, whatever the language of the user's locale.

A copy of the script runs in a folder tree of the test's own (its `cd "$(dirname "$0")/.."` lands there), in
`render` mode, with stand-ins for apt-get and dpkg-query first on PATH: dpkg-query reports one package
missing, and apt-get refuses as apt does while a lock file in the test's folder exists (exit 100, its message
in German or English as gettext would pick it from the environment), and succeeds once the file is gone. The
test removes the lock once setup says that it waits, and setup must then finish with exit 0. Needs no root and
leaves the system's apt alone.

  apt_lock_test.py SETUP_SH
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

WAITING = "setup: another apt or dpkg is running; waiting for it to finish"
DEADLINE = 120  # seconds for each wait; setup tries apt again every 5 s

# The language apt's messages come in is gettext's choice: the locale of LC_MESSAGES (LC_ALL, else
# LC_MESSAGES, else LANG), and LANGUAGE before it, except that the C locale ignores LANGUAGE.
APT_GET = r"""#!/bin/bash
locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
case $locale in
  "" | C | C.* | POSIX) language=C ;;
  *) language=${LANGUAGE%%:*}; language=${language:-$locale} ;;
esac
if [ -e "@LOCK@" ]; then
  case $language in
    de*)
      echo "E: Sperre /var/lib/dpkg/lock-frontend konnte nicht erlangt werden. Sie wird aktuell durch Prozess 4242 (apt-get) gehalten." >&2
      echo "E: Erlangen der Sperre für die dpkg-Oberfläche (/var/lib/dpkg/lock-frontend) nicht möglich, wird sie von einem anderen Prozess verwendet?" >&2
      ;;
    *)
      echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
      echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
      ;;
  esac
  exit 100
fi
exit 0
"""

# dpkg-query -W -f='${Status}' PACKAGE: every package installed but cmake, which it does not know.
DPKG_QUERY = r"""#!/bin/bash
package=${!#}
if [ "$package" = cmake ]; then
  echo "dpkg-query: no packages found matching cmake" >&2
  exit 1
fi
printf 'install ok installed'
"""

# Only looked for: setup installs node's packages through apt when there is no npm.
NPM = "#!/bin/sh\nexit 0\n"

LOCALES = [
    ("German", {"LANG": "de_DE.UTF-8"}),
    ("German over every category", {"LC_ALL": "de_DE.UTF-8", "LANGUAGE": "de:en"}),
    ("C", {"LC_ALL": "C"}),
]


def write_program(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class SetupRun:
    """One run of setup.sh in a tree of its own, its standard output and error read as they come."""

    def __init__(self, setup_sh, locale):
        self.tree = tempfile.mkdtemp(prefix="tp-setup-test-")
        self.lock = os.path.join(self.tree, "lock-frontend")
        for folder in ("tools", "bin", "tmp"):
            os.mkdir(os.path.join(self.tree, folder))
        shutil.copy(setup_sh, os.path.join(self.tree, "tools", "setup.sh"))
        bin_dir = os.path.join(self.tree, "bin")
        write_program(os.path.join(bin_dir, "apt-get"), APT_GET.replace("@LOCK@", self.lock))
        write_program(os.path.join(bin_dir, "dpkg-query"), DPKG_QUERY)
        write_program(os.path.join(bin_dir, "npm"), NPM)
        open(self.lock, "w").close()

        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
        env.update(locale)
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env["TMPDIR"] = os.path.join(self.tree, "tmp")
        self.lines = []
        self.waiting = threading.Event()
        self.process = subprocess.Popen(["bash", os.path.join(self.tree, "tools", "setup.sh"), "render"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        env=env, cwd=self.tree)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.lines.append(line)
            if line == WAITING:
                self.waiting.set()
        self.waiting.set()  # at the end too: a run that never waits is not waited for

    def output(self):
        return "\n".join(self.lines)

    def finish(self):
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(timeout=DEADLINE)
        self.process.stdout.close()
        shutil.rmtree(self.tree, ignore_errors=True)
        return self.process.returncode


class AptLockTest(unittest.TestCase):
    setup_sh = None

    def test_setup_waits_for_the_lock_in_every_locale(self):
        # All at once: each waits at least one 5 s pause of setup's.
        runs = [(name, SetupRun(self.setup_sh, locale)) for name, locale in LOCALES]
        try:
            for name, run in runs:
                said = run.waiting.wait(timeout=DEADLINE) and WAITING in run.lines
                os.remove(run.lock)
                with self.subTest(locale=name):
                    self.assertTrue(said, "setup did not say that it waits:\n" + run.output())
        finally:
            ended = [(name, run, run.finish()) for name, run in runs]
        for name, run, status in ended:
            with self.subTest(locale=name):
                self.assertEqual(status, 0, run.output())
                self.assertIn("setup: done (render)", run.lines, run.output())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    AptLockTest.setup_sh = os.path.abspath(sys.argv.pop())
    unittest.main()
