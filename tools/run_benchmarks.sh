#!/usr/bin/env bash
# Builds every benchmark program under bench/ (the build's "benchmarks"
# target; bench/benchmarks.txt in the build tree lists them), runs each of
# them RUNS times (default 3) under Wine, one after the other, and prints
# one table: for every comparison a program reports, the medians over the
# runs of our figure, the peer's figure and the ratio of our time to the
# peer's, each ratio taken within one run, with the range of the ratios and
# whether the goal is met. Programs that report no comparisons are listed
# by their benchmarks' median times. After the programs,
# tools/measure_memory.sh adds, RUNS times, the memory of Kelvo.exe when
# the module's entry runs and the size of the stripped program, each beside
# the minimal loader's.
#
# The launch benchmark starts programs from an installation made by the
# install step (stripped programs with their debug files) in
# out/bench-install-ARCH. The raw output of every run stays in
# out/bench-results-ARCH.
#
# Usage: tools/run_benchmarks.sh [RUNS]; KELVO_ARCH=x86_64|i686 picks the
# build (default x86_64). Other work on the machine moves absolute times;
# the ratios within one run move much less.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
arch=${KELVO_ARCH:-x86_64}
runs=${1:-3}
build=out/build/$arch
case "$arch" in
  i686) triple=i686-w64-mingw32 ;;
  *) triple=x86_64-w64-mingw32 ;;
esac

log=$(mktemp)
trap 'rm -f "$log"' EXIT
install=out/bench-install-$arch
rm -rf "$install"
if ! { cmake --preset "$arch" &&
       cmake --build --preset "$arch" --target benchmarks &&
       cmake --install "$build" --prefix "$install" &&
       cp "$build/bin/minimal_loader.exe" "$install/" &&
       tools/split_debug_info.sh "$triple" "$install/minimal_loader.exe"
     } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

tools/wine_setup.sh
trap 'rm -f "$log"; tools/wine_setup.sh stop' EXIT
results=out/bench-results-$arch
rm -rf "$results"
mkdir -p "$results"
export KELVO_BENCH_INSTALL="Z:$PWD/$install"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
programs=()
while read -r program; do
  [ -n "$program" ] && programs+=("$program")
done <"$build/bench/benchmarks.txt"
for program in "${programs[@]}"; do
  name=$(basename "$program" .exe)
  for run in $(seq 1 "$runs"); do
    echo "run_benchmarks: $name, run $run of $runs" >&2
    if ! tools/wine_run.sh "$arch" "$program" \
           --benchmark_out="Z:$PWD/$results/$name.$run.json" \
           --benchmark_out_format=json \
           >"$results/$name.$run.txt" 2>"$results/$name.$run.err"; then
      echo "run_benchmarks: $name failed in run $run" >&2
    fi
  done
done
for run in $(seq 1 "$runs"); do
  echo "run_benchmarks: measure_memory, run $run of $runs" >&2
  if ! tools/measure_memory.sh "$arch" "$install" \
         >"$results/measure_memory.$run.txt" \
         2>"$results/measure_memory.$run.err"; then
    echo "run_benchmarks: measure_memory failed in run $run" >&2
  fi
done
programs+=(measure_memory)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
machine="$cpu, $(nproc) cores, $(/usr/lib/wine/wine64 --version 2>/dev/null || echo Wine)"
python3 - "$results" "$runs" "$started" "$machine" "$load_before" \
  "$load_after" "$arch" "${programs[@]}" <<'PYTHON'
import json, os, re, sys

results, runs, started, machine, load_before, load_after, arch = sys.argv[1:8]
programs = sys.argv[8:]
runs = int(runs)

def median(values):
    values = sorted(values)
    middle = len(values) // 2
    if len(values) % 2:
        return values[middle]
    return (values[middle - 1] + values[middle]) / 2

def number(text):
    try:
        return float(text)
    except ValueError:
        return None

def show(value):
    if value is None:
        return "-"
    if value >= 100:
        return "%.0f" % value
    if value >= 10:
        return "%.1f" % value
    return "%.3g" % value

def goal_met(goal, value, peer, ratios):
    if goal in ("", "-"):
        return ""
    for term in goal.split(","):
        kind, limit = term.split("<=")
        limit = float(limit)
        if kind == "value":
            measured = value
        elif kind == "excess":
            measured = (value - peer
                        if value is not None and peer is not None else None)
        elif kind == "ratio":
            measured = median(ratios) if ratios else None
        elif kind == "maxratio":
            measured = max(ratios) if ratios else None
        else:
            return "?"
        if measured is None or measured > limit:
            return "no"
    return "yes"

def goal_text(goal):
    if goal in ("", "-"):
        return ""
    words = {"ratio": "ratio", "maxratio": "every run's ratio",
             "value": "figure", "excess": "ours less peer"}
    return ", ".join(words.get(t.split("<=")[0], t.split("<=")[0]) + " <= " +
                     t.split("<=")[1] for t in goal.split(","))

print("Benchmarks, %s build under Wine: %s" % (arch, started))
print("Machine: %s; load average %s before, %s after" %
      (machine, load_before, load_after))
print("Each figure is the median of %d runs; the ratio is our figure "
      "(time, memory or size) divided by the peer's within one run (below 1: "
      "ours is faster or smaller), median and range over the runs." % runs)
print()
print("| program | measured | ours | compared with | peer | ratio "
      "(range) | goal | met |")
print("|---|---|---|---|---|---|---|---|")
for program in programs:
    name = os.path.basename(program)
    if name.endswith(".exe"):
        name = name[:-4]
    rows = {}
    order = []
    for run in range(1, runs + 1):
        path = os.path.join(results, "%s.%d.txt" % (name, run))
        if not os.path.exists(path):
            continue
        for line in open(path, encoding="utf-8", errors="replace"):
            fields = line.rstrip("\r\n").split("\t")
            if fields[0] != "row" or len(fields) != 8:
                continue
            key = (fields[1], fields[4])
            if key not in rows:
                rows[key] = {"unit": fields[2], "goal": fields[7],
                             "ours": [], "peer": [], "ratio": []}
                order.append(key)
            for field, text in (("ours", fields[3]), ("peer", fields[5]),
                                ("ratio", fields[6])):
                value = number(text)
                if value is not None:
                    rows[key][field].append(value)
    if not order:
        # No comparisons: each benchmark's median real time.
        times = {}
        for run in range(1, runs + 1):
            path = os.path.join(results, "%s.%d.json" % (name, run))
            if not os.path.exists(path):
                continue
            try:
                data = json.load(open(path))
            except ValueError:
                continue
            for bench in data.get("benchmarks", []):
                if bench.get("run_type", "iteration") != "iteration":
                    continue
                times.setdefault((bench["name"], bench["time_unit"]),
                                 []).append(bench["real_time"])
        if not times:
            print("| %s | (no results) | | | | | | |" % name)
        for (bench, unit), values in times.items():
            print("| %s | %s | %s %s | | | | | |" %
                  (name, bench, show(median(values)), unit))
        continue
    for key in order:
        row = rows[key]
        label, peer_label = key
        ours = median(row["ours"]) if row["ours"] else None
        peer = median(row["peer"]) if row["peer"] else None
        ratio = ""
        if row["ratio"]:
            ratio = "%.2f (%.2f-%.2f)" % (median(row["ratio"]),
                                          min(row["ratio"]), max(row["ratio"]))
        unit = row["unit"]
        print("| %s | %s | %s %s | %s | %s | %s | %s | %s |" % (
            name, label, show(ours), unit,
            "" if peer_label == "-" else peer_label,
            "" if peer is None else "%s %s" % (show(peer), unit), ratio,
            goal_text(row["goal"]), goal_met(row["goal"], ours, peer, row["ratio"])))
PYTHON
