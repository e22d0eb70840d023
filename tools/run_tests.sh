#!/usr/bin/env bash
# Builds both architectures and runs every test under Wine. Starts from a
# fresh Debian 12 machine: installs what is missing first. Then runs the
# test programs of one hardened build (undefined-behaviour traps, stack
# protector, library assertions) and every fuzz target briefly. Ends with
# a line for the hardened suite, one for the fuzzers, and one per
# architecture: whether its test programs ran or only its images were
# checked, and why.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/install_deps.sh

# 32-bit Windows programs need 32-bit Wine, which needs a kernel that runs
# 32-bit Linux programs; some 64-bit-only hosts do not.
run_i686=ON
how_i686="test programs ran under 32-bit Wine"
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  run_i686=OFF
  how_i686="images checked only, test programs not run: this machine's kernel runs no 32-bit programs, so 32-bit Wine cannot start"
  echo "run_tests: this machine cannot run 32-bit programs; the i686 build" \
       "is built and its images checked, its test programs are not run."
fi
how_x86_64="test programs ran under 64-bit Wine"

cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64
cmake --preset i686 -DKELVO_RUN_WINDOWS_TESTS=$run_i686 >/dev/null
cmake --build --preset i686

# The hardened suite of the product's architecture where its programs run,
# of the 64-bit build otherwise.
hardened=i686-hardened
[ $run_i686 = ON ] || hardened=x86_64-hardened
cmake --preset $hardened >/dev/null
cmake --build --preset $hardened

tools/wine_setup.sh
trap 'tools/wine_setup.sh stop' EXIT

# Runs one architecture's tests; keeps ctest's own summary line for the
# closing lines.
declare -A summary
status=0
run_ctest() {
  local arch=$1 log
  log=$(mktemp)
  ctest --preset "$arch" 2>&1 | tee "$log" || status=1
  summary[$arch]=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  [ -n "${summary[$arch]}" ] || summary[$arch]="no test ran"
  rm -f "$log"
}
run_ctest i686
run_ctest x86_64
run_ctest $hardened

# Each fuzz target briefly, on its seeds and what earlier runs found; a
# crash or a sanitizer report fails the run.
fuzz_seconds=${KELVO_FUZZ_SECONDS:-20}
fuzz_log=$(mktemp)
tools/run_fuzzers.sh "$fuzz_seconds" 2>&1 | tee "$fuzz_log" || status=1
fuzz_targets=$(grep -c '^| [a-z_0-9]* | [0-9]' "$fuzz_log" || true)
fuzz_crashed=$(awk -F'|' '/^\| [a-z_0-9]+ \| [0-9]/ && $7+0 > 0' "$fuzz_log" | wc -l)
rm -f "$fuzz_log"

echo
echo "run_tests: $hardened: hardened test programs ran under Wine: ${summary[$hardened]}"
echo "run_tests: fuzzers: $fuzz_targets targets ran ${fuzz_seconds}s each, $fuzz_crashed crashed"
echo "run_tests: i686: $how_i686: ${summary[i686]}"
echo "run_tests: x86_64: $how_x86_64: ${summary[x86_64]}"
exit $status
