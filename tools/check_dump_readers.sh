#!/usr/bin/env bash
# Has crash_child write a dump for every way of dying that leaves one, then
# checks that two real dump readers open them. lldb, given the folder of the
# programs, must read each dump's exception code on the thread that faulted
# (a std::thread's for a fault there, the main thread's otherwise), and walk
# that thread's stack back into crash_child.cc, where it faulted; for the
# runtime's reports, which carry no exception, the reporting thread's stack
# must reach it.
# Wine's winedump must read the access violation's code and list our
# handler information stream.
# Usage: check_dump_readers.sh ARCH CRASH_CHILD
set -euo pipefail
arch=$1
child=$2
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$tools/wine_env.sh"
bin=$(cd "$(dirname "$child")" && pwd)
# Wine's own system modules, which a reader needs to unwind through them
# (as a debugger on Windows reads the system's).
case "$arch" in
  x86_64) system=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows ;;
  *) system=/usr/lib/i386-linux-gnu/wine/i386-windows ;;
esac

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# crash_child's mode and option, and the exception code that names its dump
# ("-" for the runtime's reports, whose dumps are named by the GUID alone).
cases=(
  "access-violation - c0000005"
  "breakpoint --dump-debug 80000003"
  "invalid-parameter - -"
  "pure-call - -"
  "stack-overflow - c00000fd"
  "fatal --dump-debug 80000003"
  "out-of-order - c0000005"
  "divide-by-zero - c0000094"
  "illegal-instruction - c000001d"
  "thread-fault - c0000005"
  "abort - e04b0001"
  "uncaught-exception - e04b0002"
)

# The children run side by side, a few at a time: each dump takes seconds
# under Wine. Each ends in its fault, so its exit code is not looked at.
running=0
for entry in "${cases[@]}"; do
  read -r mode option code <<<"$entry"
  [ "$option" != - ] || option=
  mkdir "$folder/$mode"
  "$tools/wine_run.sh" "$arch" "$child" "$mode" "Z:$folder/$mode" $option \
    >"$folder/$mode.log" 2>&1 &
  running=$((running + 1))
  if [ $running -ge 4 ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

# The backtrace of thread TID in lldb's output: "thread list" maps ids to
# indexes, "thread backtrace all" prints each index's frames.
backtrace_of() {
  local tid=$1 output=$2 index
  index=$(sed -n "s/^[* ] thread #\([0-9]*\): tid = $tid[,: ].*/\1/p" "$output" | head -1)
  [ -n "$index" ] || return 0
  awk -v header="thread #$index" '
    /^[* ] thread #[0-9]+/ { on = (index($0, header ",") || $0 ~ header "$") }
    on' "$output"
}

status=0
fail() {
  echo "$mode: $*" >&2
  status=1
}
for entry in "${cases[@]}"; do
  read -r mode option code <<<"$entry"
  pattern="$folder/$mode/*.dmp"
  [ "$code" = - ] || pattern="$folder/$mode/*$code.dmp"
  dumps=($pattern)
  if [ ! -f "${dumps[0]}" ]; then
    fail "no dump was written"
    cat "$folder/$mode.log" >&2
    continue
  fi
  main=$(sed -n 's/^main thread \([0-9]*\).*/\1/p' "$folder/$mode.log" | head -1)
  # lldb's Python helpers may be missing; its own output is what counts.
  lldb -b -O "settings set target.exec-search-paths $bin $system" -c "${dumps[0]}" \
    -o "thread list" -o "thread backtrace all -c 24" \
    >"$folder/$mode.lldb" 2>&1 || true
  if [ "$code" = - ]; then
    tid=$(printf '0x%04x' "${main:-0}")
  else
    stop=$(grep -m1 "^\* thread #.*stop reason = Exception 0x$code" "$folder/$mode.lldb" || true)
    if [ -z "$stop" ]; then
      fail "lldb did not stop on the exception 0x$code:"
      head -40 "$folder/$mode.lldb" >&2
      continue
    fi
    tid=$(grep -o 'tid = 0x[0-9a-f]*' <<<"$stop" | cut -d' ' -f3)
    if [ -z "$main" ] || { [ "$mode" = thread-fault ] && ((tid == main)); } ||
       { [ "$mode" != thread-fault ] && ((tid != main)); }; then
      fail "lldb stops on thread $tid, main thread ${main:-unknown}: $stop"
      continue
    fi
  fi
  frames=$(backtrace_of "$tid" "$folder/$mode.lldb")
  reach='at crash_child\.cc:[0-9]'
  case "$arch/$mode" in
    # DebugBreak stops inside a system routine that sets up no frame: on
    # 32-bit x86 a reader without the system's symbols steps from there
    # through EBP, which still holds its caller's frame, and so skips the
    # caller.
    i686/breakpoint) reach='crash_child\.exe`' ;;
    # The overflow faults in the compiler runtime's stack probe, which has
    # no unwind data on x86_64: no reader can step out of it.
    x86_64/stack-overflow) reach='crash_child\.exe' ;;
  esac
  if ! grep -q "$reach" <<<"$frames"; then
    fail "the stack of thread $tid does not reach crash_child's code:"
    { [ -n "$frames" ] && echo "$frames"; } || head -40 "$folder/$mode.lldb"
  fi >&2
done

dump=$(ls "$folder/access-violation"/*c0000005.dmp 2>/dev/null | head -1)
if [ -n "$dump" ]; then
  mode=winedump
  winedump dump "$dump" >"$folder/winedump.log" 2>&1 || true
  if ! grep -q "ExceptionCode: 0xc0000005" "$folder/winedump.log"; then
    fail "did not read the exception code:"
    head -50 "$folder/winedump.log" >&2
  fi
  # 0x47670001, the handler information stream, which winedump does not name.
  if ! grep -q "Stream \[[0-9]*\]: NIY 1197932545" "$folder/winedump.log"; then
    fail "found no handler information stream"
  fi
fi
[ $status -ne 0 ] ||
  echo "lldb read all ${#cases[@]} dumps ($arch) and walked each faulting thread into crash_child's code; winedump read the access violation's"
exit $status
