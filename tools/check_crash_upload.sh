#!/usr/bin/env bash
# A crash reaches the vendor's collector end to end: the sample module
# faults in Kelvo.exe, the handler's thread starts the uploader, and within
# seconds the test collector (tools/crash_collector.py) holds exactly one
# report: the dump named after the fault, every report field and the
# names collectors require, and the end of debug.log. lldb opens the
# received dump and stops on the fault. Nothing is left behind: the
# temporary folder and the report store are empty, and debug.log names the
# collector's event id.
#
# The settings are the user's registry values; whatever was under
# HKCU\Software\Kelvo before is put back at the end.
# Usage: check_crash_upload.sh ARCH KELVO_EXE ORVANE_DLL
set -euo pipefail
arch=$1
kelvo=$2
module=$3
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$tools/wine_env.sh"
kelvo_ensure_wine

folder=$(mktemp -d)
key='HKCU\Software\Kelvo'
had_key=0
"$KELVO_WINE" "$arch" reg export "$key" "Z:$folder/saved.reg" /y >/dev/null 2>&1 && had_key=1
cleanup() {
  touch "$folder/collector/stop"
  "$KELVO_WINE" "$arch" reg delete "$key" /f >/dev/null 2>&1 || true
  [ $had_key -eq 0 ] || "$KELVO_WINE" "$arch" reg import "Z:$folder/saved.reg" >/dev/null 2>&1
  for _ in $(seq 50); do [ -e "$folder/collector/stopped" ] && break; sleep 0.1; done
  rm -rf "$folder"
}
trap cleanup EXIT

mkdir -p "$folder/kelvo/runtime" "$folder/temp" "$folder/local" "$folder/collector"
cp "$kelvo" "$folder/kelvo/Kelvo.exe"
cp "$module" "$folder/kelvo/runtime/Orvane.dll"
printf 'an earlier line of the log\r\n' >"$folder/kelvo/debug.log"

/usr/bin/python3 "$tools/crash_collector.py" "$folder/collector" --lifetime 300 &
for _ in $(seq 100); do [ -s "$folder/collector/port" ] && break; sleep 0.1; done
port=$(cat "$folder/collector/port")
"$KELVO_WINE" "$arch" reg add "$key\\CrashReports" /v UploadUrl /f \
  /d "http://127.0.0.1:$port/api/42/minidump/?sentry_key=0123456789abcdef" >/dev/null 2>&1
"$KELVO_WINE" "$arch" reg add "$key\\CrashReports" /v Consent /t REG_DWORD /d 1 /f >/dev/null 2>&1

# Wine gives every process the prefix's own TMP and TEMP, whatever the
# Unix environment holds, so the folders are set inside the Windows
# environment. mktemp's names hold no blanks.
w="Z:${folder//\//\\}"
"$KELVO_WINE" "$arch" cmd /c "set TMP=$w\\temp&& set TEMP=$w\\temp&& set LOCALAPPDATA=$w\\local&& $w\\kelvo\\Kelvo.exe --close-after-ms=0 --fault" \
  >"$folder/kelvo.log" 2>&1 || true

fail() {
  echo "$*" >&2
  cat "$folder/kelvo.log" "$folder/kelvo/debug.log" >&2 || true
  exit 1
}
request="$folder/collector/requests/1"
for _ in $(seq 600); do
  grep -q 'removed: sent' "$folder/kelvo/debug.log" 2>/dev/null && break
  sleep 0.1
done
[ -d "$request" ] || fail "the collector received no report"
[ ! -e "$folder/collector/started-2" ] || fail "the collector received more than one report"
grep -qx 'status=200' "$request/answer.txt" && grep -qx 'problems=' "$request/answer.txt" ||
  fail "the collector did not take the report: $(cat "$request/answer.txt")"

# The dump: named after its GUID and the fault, with the module's fields.
name=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["files"]["upload_file_minidump"]["filename"])' "$request/meta.json")
guid=${name%c0000005.dmp}
[[ "$guid" =~ ^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$ ]] ||
  fail "the dump's name is not <GUID>c0000005.dmp: $name"
expected_fields="guid=$guid
plat=Win32
prod=Orvane
product=Orvane
ptype=browser
ver=0.9.2.7-devel
version=0.9.2.7-devel"
[ "$(cat "$request/fields.txt")" = "$expected_fields" ] ||
  fail "the report's fields differ: $(cat "$request/fields.txt")"
[ "$(python3 "$tools/print_report_fields.py" "$request/upload_file_minidump")" = \
  "ver: 0.9.2.7-devel
prod: Orvane
plat: Win32
ptype: browser" ] || fail "the received dump's report fields differ"
head -c 28 "$request/attachment_debug.log" | grep -q 'an earlier line of the log' ||
  fail "the log attachment does not hold the log"

# A reader opens what the collector received.
lldb -b -c "$request/upload_file_minidump" -o "thread list" >"$folder/lldb.log" 2>&1 || true
grep -q "stop reason = Exception 0xc0000005" "$folder/lldb.log" ||
  fail "lldb did not read the received dump: $(head -20 "$folder/lldb.log")"

# Nothing stays behind; the log names the collector's event id.
event_id=$(sed -n 's/^event_id=//p' "$request/answer.txt")
grep -q "$name removed: sent, HTTP 200: {\"id\": \"$event_id\"}" "$folder/kelvo/debug.log" ||
  fail "debug.log does not name the event id $event_id"
leftovers=$(find "$folder/temp" "$folder/local" -type f)
[ -z "$leftovers" ] || fail "left behind: $leftovers"
echo "the collector received $name with its fields and the log; lldb stops on 0xc0000005"
