#!/usr/bin/env bash
# What Kelvo.exe costs in memory and on disk beside the minimal loader, as
# rows for tools/run_benchmarks.sh (the format of bench/bench_report.h):
#
#   - the resident and the anonymous memory of the Wine process at the
#     moment the sample module's entry has opened its window (the module's
#     --ready=PATH switch says when), read from /proc/PID/status (VmRSS,
#     RssAnon) of the process that runs the program;
#   - the size of each stripped program.
#
# Each program starts LAUNCHES times (default 3), the two in turns; a
# figure is the median of its launches. A launch counts only when the
# module wrote its readiness file, the process read is the one running that
# program, and the program ended with 0.
#
# Usage: measure_memory.sh ARCH INSTALL [LAUNCHES]; INSTALL holds Kelvo.exe
# and minimal_loader.exe, stripped, with runtime\Orvane.dll (as
# tools/run_benchmarks.sh lays it out). Wine must be set up
# (tools/wine_setup.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
arch=$1
install=$(cd "$2" && pwd)
launches=${3:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "measure_memory: $*" >&2; exit 1; }

# One field of /proc/PID/status in kB.
status_kb() {
  sed -n "s/^$2:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$1/status"
}

# Starts `program` with the module's window open for a while, waits until
# the module says it is ready, and prints "RSS-kB ANON-kB".
measure() {
  local program=$1 ready=$work/ready pid waited=0 rss anon status=0
  rm -f "$ready"
  # The loader of Wine becomes the program's process: $! is its pid.
  "$KELVO_WINE" "$arch" "$install/$program" --close-after-ms=3000 \
    "--ready=Z:${ready//\//\\}" >"$work/out" 2>&1 &
  pid=$!
  while [ ! -s "$ready" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || true
      fail "$program ended before its module was ready: $(cat "$work/out")"
    fi
    [ $waited -lt 600 ] || fail "$program: no readiness after 60 s"
    sleep 0.1
    waited=$((waited + 1))
  done
  tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "$program" ||
    fail "process $pid is not the one that runs $program"
  rss=$(status_kb "$pid" VmRSS)
  anon=$(status_kb "$pid" RssAnon)
  wait "$pid" || status=$?
  [ $status -eq 0 ] || fail "$program ended with $status: $(cat "$work/out")"
  [ "$(tr -d '\r' <"$ready")" = "ready" ] || fail "$program: no readiness text"
  echo "$rss $anon"
}

: >"$work/kelvo"
: >"$work/loader"
# Once each unmeasured, so that both start from warm file caches.
measure Kelvo.exe >/dev/null
measure minimal_loader.exe >/dev/null
for launch in $(seq 1 "$launches"); do
  if [ $((launch % 2)) -eq 1 ]; then
    measure Kelvo.exe >>"$work/kelvo"
    measure minimal_loader.exe >>"$work/loader"
  else
    measure minimal_loader.exe >>"$work/loader"
    measure Kelvo.exe >>"$work/kelvo"
  fi
done

python3 - "$work/kelvo" "$work/loader" "$install/Kelvo.exe" \
  "$install/minimal_loader.exe" <<'PYTHON'
import os, sys

kelvo, loader, kelvo_exe, loader_exe = sys.argv[1:5]

def median(values):
    values = sorted(values)
    middle = len(values) // 2
    if len(values) % 2:
        return values[middle]
    return (values[middle - 1] + values[middle]) / 2

def column(path, index):
    return median([float(line.split()[index]) / 1024 for line in open(path)])

def row(label, unit, ours, peer_label, peer, goal):
    print("row\t%s\t%s\t%.2f\t%s\t%.2f\t%.3f\t%s" %
          (label, unit, ours, peer_label, peer, ours / peer, goal))

loader_label = "stripped minimal loader, same manifest"
row("resident memory when the module's entry runs", "MB",
    column(kelvo, 0), loader_label, column(loader, 0), "excess<=2")
row("anonymous memory when the module's entry runs", "MB",
    column(kelvo, 1), loader_label, column(loader, 1), "excess<=2")
row("size of the stripped program", "KB",
    os.path.getsize(kelvo_exe) / 1024, loader_label,
    os.path.getsize(loader_exe) / 1024, "-")
PYTHON
