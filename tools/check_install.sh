#!/usr/bin/env bash
# Checks what the install step ships, and that a crash dump's stack still
# resolves with it. Usage: check_install.sh ARCH BUILD_DIR CRASH_CHILD
#
# 1. "cmake --install BUILD_DIR" into a fresh folder: Kelvo.exe,
#    debug_message.exe and runtime/Orvane.dll carry no debug information;
#    beside each stands NAME.debug, whose checksum the image's debug link
#    names; and lldb, given that file, finds the entry function's source
#    line.
# 2. crash_child, split the same way (tools/split_debug_info.sh), writes a
#    dump of an access violation. lldb, given the stripped program and its
#    debug file, names the faulting function and its source line; given the
#    stripped program alone, it cannot.
set -euo pipefail
arch=$1
build=$2
child=$3
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$tools/wine_env.sh"
case "$arch" in
  i686) triple=i686-w64-mingw32 ;;
  *) triple=x86_64-w64-mingw32 ;;
esac

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
status=0
fail() {
  echo "check_install: $*" >&2
  status=1
}
# lldb's own output, without the complaints of its missing Python helpers.
run_lldb() {
  lldb -b "$@" 2>&1 | grep -v -e 'Traceback' -e 'File "<string>"' \
    -e 'Error:' -e 'run_one_line' || true
}

# 1. The installation.
install=$folder/install
cmake --install "$build" --prefix "$install" >"$folder/install.log" 2>&1 || {
  cat "$folder/install.log" >&2
  exit 1
}
for entry in Kelvo.exe:wWinMain:kelvo_main.cc \
             debug_message.exe:wWinMain:debug_message.cc \
             runtime/Orvane.dll:ZephraMain:orvane_sample.cc; do
  IFS=: read -r name function source <<<"$entry"
  file=$install/$name
  [ -f "$file" ] || { fail "$name was not installed"; continue; }
  [ -f "$file.debug" ] || { fail "$name.debug was not installed"; continue; }
  if "$triple-objdump" -h "$file" | grep -q '\.debug_info'; then
    fail "$name still carries debug information"
  fi
  "$triple-objcopy" --dump-section .gnu_debuglink="$folder/link" "$file" \
    "$folder/copy"
  if ! python3 - "$folder/link" "$file.debug" "$(basename "$file").debug" <<'PYTHON'
import struct, sys, zlib
link = open(sys.argv[1], "rb").read()
name = link.partition(b"\0")[0]
crc = struct.unpack("<I", link[-4:])[0]
debug_crc = zlib.crc32(open(sys.argv[2], "rb").read()) & 0xFFFFFFFF
sys.exit(0 if name.decode() == sys.argv[3] and crc == debug_crc else 1)
PYTHON
  then
    fail "$name's debug link does not name $name.debug and its checksum"
  fi
  run_lldb "$file" -o "target symbols add $file.debug" \
    -o "image lookup -n $function" >"$folder/lookup.log"
  if ! grep -q "Summary: .*$function.* at $source:" "$folder/lookup.log"; then
    fail "lldb did not find $function in $name.debug:"
    cat "$folder/lookup.log" >&2
  fi
done

# 2. A crash dump of a program shipped the same way.
shipped=$folder/shipped
mkdir -p "$shipped" "$folder/dumps"
cp "$child" "$shipped/"
program=$shipped/$(basename "$child")
"$tools/split_debug_info.sh" "$triple" "$program" >/dev/null
"$tools/wine_run.sh" "$arch" "$program" access-violation "Z:$folder/dumps" \
  >"$folder/child.log" 2>&1 || true
dumps=("$folder"/dumps/*c0000005.dmp)
if [ ! -f "${dumps[0]}" ]; then
  fail "no dump was written"
  cat "$folder/child.log" >&2
  exit 1
fi
search="settings set target.exec-search-paths $shipped"
run_lldb -O "$search" -c "${dumps[0]}" \
  -o "target symbols add $program.debug" -o bt >"$folder/with.log"
run_lldb -O "$search" -c "${dumps[0]}" -o bt >"$folder/without.log"
if ! grep -q 'frame #0: .*WriteToReadOnlyMemory at crash_child.cc:' \
       "$folder/with.log"; then
  fail "lldb did not resolve the dump's stack with the debug file:"
  cat "$folder/with.log" >&2
fi
if grep -q 'WriteToReadOnlyMemory' "$folder/without.log"; then
  fail "the shipped program still names its functions without the debug file"
fi
[ $status -ne 0 ] ||
  echo "check_install: stripped images, their debug files, and a dump's stack resolved by lldb"
exit $status
