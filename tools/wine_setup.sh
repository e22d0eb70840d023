#!/usr/bin/env bash
# Creates the private Wine prefix on first use and starts a persistent
# wineserver, so that each test program starts in a fraction of a second.
# "tools/wine_setup.sh stop" ends the server.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"

if [ "${1:-}" = stop ]; then
  "$KELVO_WINESERVER" -k 2>/dev/null || true
  exit 0
fi

# Wine's service processes inherit standard handles: keep them on
# /dev/null, or a pipe reading our output never sees its end. The null
# graphics driver gives hidden top-level windows, so FindWindowW and
# ShowWindow work without an X display.
kelvo_make_prefix 'HKCU\Software\Wine\Drivers' Graphics null
"$KELVO_WINESERVER" -p </dev/null >/dev/null 2>&1 || true
"$KELVO_WINE" x86_64 wineboot </dev/null >/dev/null 2>&1
