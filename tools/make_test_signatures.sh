#!/usr/bin/env bash
# Makes the keys and signatures of the signed-update tests with the real
# minisign tool, as a vendor would. Run by the build.
#
#   make_test_signatures.sh keys SECRET PUBLIC HEADER
#     two key pairs without passwords, "test" and "other": secret keys in
#     SECRET, public key files in PUBLIC, and HEADER defining
#     KELVO_UPDATE_PUBLIC_KEY as the test key's line (for the Kelvo.exe
#     that the tests run).
#   make_test_signatures.sh sign SECRET PUBLIC PROGRAM
#     signatures of PROGRAM in PUBLIC: complete.minisig (version 1.0.0.2),
#     complete.v1.minisig (1.0.0.1), complete.legacy.minisig (1.0.0.3,
#     minisign's legacy algorithm), complete.other_key.minisig (the other
#     key), complete.no_version.minisig (a trusted comment without a
#     version), complete.unknown_algorithm.minisig (complete.minisig with
#     its algorithm turned into "EX"); and empty.exe, an empty file, with
#     empty.minisig.
set -euo pipefail
mode=$1
secret=$2
public=$3
mkdir -p "$secret" "$public"

case "$mode" in
  keys)
    header=$4
    for key in test other; do
      minisign -G -W -f -p "$public/$key.pub" -s "$secret/$key.key" \
        </dev/null >/dev/null
    done
    line=$(sed -n 2p "$public/test.pub")
    cat >"$header" <<HEADER
// Made by tools/make_test_signatures.sh: the public key of the tests.
#define KELVO_UPDATE_PUBLIC_KEY "$line"
HEADER
    ;;
  sign)
    program=$4
    # sign KEY FILE SIGNATURE TRUSTED_COMMENT [minisign flags]
    sign() {
      local key=$1 file=$2 out=$3 comment=$4
      shift 4
      minisign -S "$@" -s "$secret/$key.key" -m "$file" -x "$public/$out" \
        -t "$comment" </dev/null >/dev/null
    }
    sign test "$program" complete.minisig "version=1.0.0.2"
    sign test "$program" complete.v1.minisig "version=1.0.0.1"
    sign test "$program" complete.legacy.minisig "version=1.0.0.3" -l
    sign other "$program" complete.other_key.minisig "version=1.0.0.2"
    sign test "$program" complete.no_version.minisig "built for the tests"
    valid=$public/complete.minisig
    {
      sed -n 1p "$valid"
      sed -n 2p "$valid" | base64 -d | { printf EX; tail -c +3; } | base64 -w 0
      echo
      sed -n 3,4p "$valid"
    } >"$public/complete.unknown_algorithm.minisig"
    : >"$public/empty.exe"
    sign test "$public/empty.exe" empty.minisig "version=1.0.0.2"
    ;;
  *)
    echo "make_test_signatures: unknown mode $mode" >&2
    exit 1
    ;;
esac
