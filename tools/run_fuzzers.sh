#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, preset "fuzz": clang, libFuzzer, ASan,
# UBSan, for the Linux host) and runs each for SECONDS (default 30) on its
# seed corpus (fuzz/corpus/NAME) plus what earlier runs found
# (out/fuzz/corpus/NAME, kept between runs, never committed). Prints one
# table: target, executions, executions per second, edges covered, corpus
# size, crashes. A crash, a sanitizer report or a failed check is saved
# under out/fuzz/crashes/NAME/ and makes the script fail.
#   tools/run_fuzzers.sh [SECONDS]
# KELVO_FUZZ_JOBS=2 runs two targets at a time (default one).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-30}
jobs=${KELVO_FUZZ_JOBS:-1}
tools/install_deps.sh

(cd fuzz && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz)

out=out/fuzz
mkdir -p "$out/logs"
list=out/build/fuzz/fuzzers.txt

# Runs one target; its log is $out/logs/NAME.log.
run_one() {
  local name=$1 program=$2 seeds=$3 dictionary=$4
  local corpus=$out/corpus/$name crashes=$out/crashes/$name
  mkdir -p "$corpus" "$crashes"
  local options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10
                 -rss_limit_mb=2048 -artifact_prefix="$crashes/")
  [ "$dictionary" = - ] || options+=(-dict="$dictionary")
  "$program" "${options[@]}" "$corpus" "$seeds" >"$out/logs/$name.log" 2>&1
}

# One row of the table from a target's log; crashes are the files the run
# left in its crash folder, or 1 when it failed without leaving one.
row() {
  local name=$1 status=$2 log=$out/logs/$1.log
  local executions per_second edges corpus crashes
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  edges=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(find "$out/corpus/$name" -type f | wc -l)
  crashes=$(find "$out/crashes/$name" -type f -newer "$out/logs/.start" | wc -l)
  if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then
    crashes=1
  fi
  printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "${executions:-?}" \
    "${per_second:-?}" "${edges:-?}" "$corpus" "$crashes"
}

touch "$out/logs/.start"
declare -A status
names=()
running=()
running_names=()
while read -r name program seeds dictionary; do
  names+=("$name")
  if [ ${#running[@]} -ge "$jobs" ]; then
    wait "${running[0]}" && status[${running_names[0]}]=0 ||
      status[${running_names[0]}]=$?
    running=("${running[@]:1}")
    running_names=("${running_names[@]:1}")
  fi
  echo "run_fuzzers: $name for ${seconds}s"
  run_one "$name" "$program" "$seeds" "$dictionary" &
  running+=($!)
  running_names+=("$name")
done <"$list"
for i in "${!running[@]}"; do
  wait "${running[$i]}" && status[${running_names[$i]}]=0 ||
    status[${running_names[$i]}]=$?
done

failed=0
echo
echo "| target | executions | executions/s | edges | corpus | crashes |"
echo "|---|---|---|---|---|---|"
for name in "${names[@]}"; do
  row "$name" "${status[$name]}"
  [ "${status[$name]}" -eq 0 ] || failed=1
done
if [ $failed -ne 0 ]; then
  echo "run_fuzzers: a target crashed; see out/fuzz/logs/ and out/fuzz/crashes/" >&2
fi
exit $failed
