#!/usr/bin/env bash
# Checks, from the disassembly of 32-bit x86 images, that every function
# calling a system routine that reads its caller's frame keeps a frame
# pointer. Usage: check_frames.sh TRIPLE FILE_OR_FOLDER... (a folder stands
# for every .exe and .dll in it).
#
# On 32-bit x86, RtlCaptureContext takes the caller's frame through EBP (the
# return address at 4(%ebp), the caller's own caller frame at 0(%ebp)), and
# RtlCaptureStackBackTrace walks the EBP chain. A caller compiled without a
# frame pointer hands them whatever EBP holds, and they fault or report
# garbage. Such a function must begin with "push %ebp; mov %esp,%ebp".
# Also, frame handlers that code links on the stack must be called: the
# image may neither be marked as having none nor carry a table of permitted
# handlers. Other machines find frames and handlers from unwind data:
# nothing to check there.
set -euo pipefail
triple=$1
shift
case "$triple" in
  i686-*) ;;
  *) echo "check_frames: $triple reads frames from unwind data: nothing to check"; exit 0 ;;
esac

files=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    files+=("$arg"/*.exe "$arg"/*.dll)
  else
    files+=("$arg")
  fi
done

readers='RtlCaptureContext|RtlCaptureStackBackTrace'
status=0
checked=0
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  # Frame handlers on the stack (the message loop's, the runtime's) are
  # called only for an image that is not marked as having none, and that
  # has no table of permitted handlers (a load configuration) leaving them
  # out. Wine checks neither, so only the image can tell.
  headers=$("$triple-objdump" -p "$file")
  if grep -qw NO_SEH <<<"$headers"; then
    echo "check_frames: $file: marked NO_SEH: the system would skip its frame handlers" >&2
    status=1
  fi
  if ! grep -Eq '^Entry a 0+ 0+ Load Configuration Directory' <<<"$headers"; then
    echo "check_frames: $file: has a load configuration, whose handler table must list every frame handler" >&2
    status=1
  fi
  # The import slot (__imp__Name@N) and the jump stub (_Name@N) of each
  # reader, by address.
  targets=$("$triple-nm" "$file" |
    awk -v re="^(__imp_)?_($readers)@[0-9]+\$" '$2 ~ /^[IT]$/ && $3 ~ re {print $1}' |
    sed 's/^0*//' | sort -u | paste -sd'|' -)
  [ -n "$targets" ] || continue
  checked=$((checked + 1))
  # Prints every calling function that lacks the frame-pointer prologue,
  # and the number of calls seen.
  report=$("$triple-objdump" -d -C --no-show-raw-insn "$file" | awk -v targets="$targets" '
    /^[0-9a-f]+ <.*>:$/ {
      name = $0
      sub(/^[0-9a-f]+ </, "", name)
      sub(/>:$/, "", name)
      seen = 0
      prologue = ""
      next
    }
    /^ +[0-9a-f]+:\t/ {
      insn = $0
      sub(/^ +[0-9a-f]+:\t/, "", insn)
      gsub(/ +/, " ", insn)
      if (seen < 2) { prologue = prologue insn ";"; ++seen }
      if (insn ~ /^call/ && (insn ~ "\\*0x0*(" targets ")$" ||
                             insn ~ "^call 0*(" targets ") ")) {
        ++calls
        if (prologue != "push %ebp;mov %esp,%ebp;")
          print "no frame pointer: " name " (" prologue ")"
      }
    }
    END { print "calls: " calls + 0 }')
  if grep -q '^no frame pointer' <<<"$report"; then
    grep '^no frame pointer' <<<"$report" | sed "s|^|check_frames: $file: |" >&2
    status=1
  elif grep -q '^calls: 0$' <<<"$report"; then
    # The reader is imported but no call to it was recognised: the pattern
    # above no longer matches what the compiler writes.
    echo "check_frames: $file: imports a frame reader but no call was found" >&2
    status=1
  else
    echo "check_frames: $file: ok ($(sed -n 's/^calls: //p' <<<"$report") calls)"
  fi
done
echo "check_frames: $checked image(s) call a frame reader"
exit $status
