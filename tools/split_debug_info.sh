#!/usr/bin/env bash
# Ships a program or module without its debug information: moves that into
# a file beside it, NAME.debug (for example Kelvo.exe.debug), strips the
# image, and leaves in it a link to that file (its name and checksum).
# lldb loads the file with "target symbols add NAME.debug". (No build id is
# linked in: the CodeView record it adds makes Wine's dump writer look for a
# PDB file, and with modules coming and going it then fails inside.)
# Usage: split_debug_info.sh TRIPLE FILE...
# A file without debug information (already split) is left as it is, so
# that its NAME.debug is never overwritten by an empty one.
set -euo pipefail
triple=$1
shift
objcopy=$triple-objcopy
for file in "$@"; do
  if ! "$triple-objdump" -h "$file" | grep -q '[[:space:]]\.debug_info[[:space:]]'; then
    echo "split_debug_info: $file carries no debug information; left as it is"
    continue
  fi
  "$objcopy" --only-keep-debug "$file" "$file.debug"
  "$objcopy" --strip-all "$file"
  "$objcopy" --add-gnu-debuglink="$file.debug" "$file"
done
