#!/usr/bin/env bash
# Cross-builds libsodium's static library for one Windows target from
# Debian's source package (with Debian's patches applied) and installs its
# headers and library under OUT:
#   OUT/include/sodium.h, OUT/include/sodium/*.h   OUT/lib/libsodium.a
# Usage: build_sodium.sh TRIPLE OUT   (TRIPLE: i686-w64-mingw32 or x86_64-w64-mingw32)
#
# The CMake configure runs this once per build tree; while the build in OUT
# is current (the same source version, compiler, settings and scripts) it
# returns at once. Needs the deb-src entries and the autotools that
# tools/install_deps.sh sets up; fetches nothing but the source package.
set -euo pipefail
name=build_sodium
triple=$1
out=$2
source "$(dirname "${BASH_SOURCE[0]}")/source_package.sh"

# Only the signature check uses it: the minimal build keeps Ed25519 and
# BLAKE2b and leaves out what we never call. The library runs inside our
# statically linked programs; on 32-bit x86 every function keeps its frame
# pointer, as the rest of the build does.
case "$triple" in
  i686-w64-mingw32) cflags="-O2 -fno-omit-frame-pointer" ;;
  x86_64-w64-mingw32) cflags="-O2" ;;
  *) echo "build_sodium: unknown target $triple" >&2; exit 1 ;;
esac
configure_flags=(--host="$triple" --enable-minimal --disable-shared
                 --enable-static --disable-pie --disable-ssp)

find_source_version libsodium
key="libsodium $source_version ${configure_flags[*]} $cflags $(toolchain_key "$triple")"
build_is_current "$key" && exit 0

echo "build_sodium: building libsodium $source_version for $triple (a minute or two)"
start_build libsodium "$source_version"
source_dir=$(find "$work" -mindepth 2 -maxdepth 2 -name configure.ac \
             -printf '%h\n' | head -n 1)
[ -n "$source_dir" ] || fail "finding the unpacked source"

# The posix-thread compilers, as everywhere else in the build.
(cd "$source_dir" && autoreconf -fi) >>"$log" 2>&1 || fail "autoreconf"
mkdir -p "$work/build"
(cd "$work/build" &&
   CC="$triple-gcc-posix" CFLAGS="$cflags" \
   "$source_dir/configure" "${configure_flags[@]}" --prefix="$out") \
  >>"$log" 2>&1 || fail "configure"
(cd "$work/build" && make -j2 && make install) >>"$log" 2>&1 || fail "make"
rm -rf "$out/lib/pkgconfig" "$out/lib/libsodium.la"

finish_build "$key"
