# Sourced by the scripts that run Windows programs: the private Wine set-up
# of this checkout. Headless, quiet, and without the Mono/Gecko installers.
kelvo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${KELVO_WINEPREFIX:-$kelvo_root/out/wineprefix}
# KELVO_WINEDEBUG=err+all shows Wine's own errors in the programs' output.
export WINEDEBUG=${KELVO_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Runs a Windows program: KELVO_WINE ARCH PROGRAM [ARGS...] (see wine.sh).
KELVO_WINE=$kelvo_root/tools/wine.sh
KELVO_WINESERVER=/usr/lib/wine/wineserver

# Makes the prefix and starts its server unless that is done already.
kelvo_ensure_wine() {
  [ -f "$WINEPREFIX/.kelvo-ready" ] || "$kelvo_root/tools/wine_setup.sh"
}

# Makes the prefix $WINEPREFIX once: Wine's own set-up, the string value
# NAME = DATA under the registry key KEY ($1 $2 $3: what this prefix needs
# of its graphics driver), and no crash dialog, so that a crashing program
# ends like one on a machine without one instead of waiting for someone to
# click an invisible dialog. A lock keeps two scripts that both find no
# prefix from making it at once. Wine's service processes inherit
# descriptors: they are kept away from the lock, or it is never released.
kelvo_make_prefix() {
  local key=$1 name=$2 data=$3
  mkdir -p "$WINEPREFIX"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.kelvo-ready" ]; then
    "$KELVO_WINE" x86_64 wineboot --init </dev/null >/dev/null 2>&1 9>&-
    "$KELVO_WINE" x86_64 reg add "$key" /v "$name" /d "$data" /f \
      </dev/null >/dev/null 2>&1 9>&-
    "$KELVO_WINE" x86_64 reg add 'HKCU\Software\Wine\WineDbg' \
      /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 9>&-
    "$KELVO_WINESERVER" -w 9>&-
    touch "$WINEPREFIX/.kelvo-ready"
  fi
  exec 9>&-
}
