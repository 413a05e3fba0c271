#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine. Idempotent: a second run only
# checks. Needs root (apt-get).
#   bash tools/setup.sh          everything: the native build and every test, the Windows cross-build and wine,
#                                chromium, ardour, the sanitizers' and fuzzers' clang, GNUstep
#   bash tools/setup.sh render   only what configuring the native build and building the render tool and the
#                                Linux VST 3 bundle need (tools/render.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-all}
if [ $# -gt 1 ] || { [ "$mode" != all ] && [ "$mode" != render ]; }; then
  echo "usage: bash tools/setup.sh [all|render]" >&2
  exit 2
fi

packages=(build-essential cmake ninja-build pkg-config python3 git ca-certificates
          libgtest-dev libgmock-dev googletest libbenchmark-dev
          nlohmann-json3-dev libebur128-dev libsndfile1-dev libfftw3-dev libclang-rt-14-dev clang
          g++-mingw-w64-x86-64-posix wine64
          chromium ardour xvfb locales exfat-fuse exfatprogs
          libgnustep-base-dev libgnustep-gui-dev libblocksruntime-dev gnustep-make)
# What configuring the native build and building the render tool and the VST 3 bundle need: the compiler,
# cmake, ninja, pkg-config, the libraries the plug-in and the render tool link (JSON, libebur128, libsndfile),
# GoogleTest and python3 (the same configure declares the tests and their reference scripts, and requires
# both), and node with the page's npm packages below (the editor page is assembled into the module).
if [ "$mode" = render ]; then
  packages=(build-essential cmake ninja-build pkg-config python3 ca-certificates
            libgtest-dev libgmock-dev googletest
            nlohmann-json3-dev libebur128-dev libsndfile1-dev)
fi

# apt and dpkg hold their locks while they run: on a fresh machine the daily upgrade may hold them for its
# first minutes. apt-get refuses at once to start while another holds them, so it is tried again every 5 s
# until the lock is free, saying that it waits; after half an hour it gives up with apt's own message. The
# refusal is known by its text, so apt runs in the C locale, which it does not translate (LANGUAGE, which
# gettext ignores there, emptied all the same): in the user's language the text would not be recognised.
apt_get() {
  local log waited=0 status=0
  log=$(mktemp)
  while :; do
    LC_ALL=C LANGUAGE= DEBIAN_FRONTEND=noninteractive apt-get "$@" >/dev/null 2>"$log" && status=0 || status=$?
    if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$log" || ((waited >= 1800)); then break; fi
    ((waited == 0)) && echo "setup: another apt or dpkg is running; waiting for it to finish"
    sleep 5
    waited=$((waited + 5))
  done
  cat "$log" >&2
  rm -f "$log"
  return "$status"
}

missing=()
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
for p in "${packages[@]}"; do
  LC_ALL=C dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Windows cross-build compiles libebur128 from Debian's source package (there is no MinGW build of it).
if [ "$mode" = all ] && ! compgen -G ".deps/libebur128-*/ebur128/ebur128.c" >/dev/null; then
  # Source entries mirror the machine's own Debian package entries (their URIs, suites and components, as apt
  # reads them from its configuration), so whatever mirror or proxy apt uses serves the source too.
  src=/etc/apt/sources.list.d/tarnelpelvane-src.sources
  debian_targets() {
    LC_ALL=C apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
      'Target-Of: deb' 'Identifier: Packages' 'Origin: Debian' | sort -u
  }
  targets=$(debian_targets)
  if [ -z "$targets" ]; then apt_get update -qq; targets=$(debian_targets); fi
  [ -n "$targets" ] || { echo "setup: apt has no Debian package entries to derive a source entry from" >&2; exit 1; }
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  entries=$(while read -r uri suite component; do
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$component"
    [ -f "$keyring" ] && printf 'Signed-By: %s\n' "$keyring"
    echo
  done <<< "$targets")
  if [ ! -f "$src" ] || [ "$(cat "$src")" != "$entries" ]; then printf '%s\n' "$entries" > "$src"; fi
  apt_get update -qq
  mkdir -p .deps/download
  # Only the upstream tarball is needed; the Debian packaging part may be missing from the mirror.
  (cd .deps/download && apt-get source --download-only -qq libebur128 >/dev/null 2>&1 || true)
  tarball=$(ls .deps/download/libebur128_*.orig.tar.* | head -n 1)
  tar -C .deps -xf "$tarball"
  compgen -G ".deps/libebur128-*/ebur128/ebur128.c" >/dev/null || { echo "setup: libebur128 source missing" >&2; exit 1; }
fi

# The editor page's packages (pinned in package-lock.json). All of them in either mode (the browser tests'
# driver is small and downloads no browser): a later full setup sees them up to date and keeps them.
if [ -f web-editor/ui/package-lock.json ]; then
  if [ ! -d web-editor/ui/node_modules ] || [ web-editor/ui/package-lock.json -nt web-editor/ui/node_modules/.package-lock.json ]; then
    (cd web-editor/ui && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi

if [ "$mode" = render ]; then
  echo "setup: done (render)"
  exit 0
fi

# A private wine prefix, created once, so tests under wine start quickly.
export WINEPREFIX="${WINEPREFIX:-$PWD/.deps/wine}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEDEBUG=-all DISPLAY= /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w || true
fi
# Windows under wine without an X display: the null graphics driver gives real windows and message loops
# (the editor's web view host tests need them) with nothing on screen.
if [ -f "$WINEPREFIX/user.reg" ] && ! grep -q '"Graphics"="null"' "$WINEPREFIX/user.reg"; then
  WINEDEBUG=-all /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w || true
fi
echo "setup: done"
