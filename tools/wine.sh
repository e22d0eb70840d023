#!/bin/sh
# Runs the Wine loader of the architecture $1 (x86_64, else i686) with the
# other arguments, without address-space randomisation, which every process
# Wine starts from it inherits. The loader takes over this script's
# process, so a caller's $! is the program's.
#
# Why: Debian's Wine has no preloader, the small program that reserves the
# addresses Windows programs need before anything else is mapped. The
# loader sits at a fixed address below 2 GiB, and Linux puts the heap of a
# 64-bit program anywhere within 1 GiB above its end; about one start in a
# few thousand, the heap covers 0x7ffe0000, where Wine must map the shared
# user data, and the process ends with status 1 before the program runs
# ("failed to map the shared user data: c0000018" with err+all). A test
# that starts a program, or a program that starts another, then fails for
# no fault of its own. Without randomisation the heap starts right after
# the loader, 47 MiB below that address, far more than a process has taken
# by the time the shared user data is mapped.
case "$1" in
  x86_64) loader=/usr/lib/wine/wine64 ;;
  *) loader=/usr/lib/wine/wine ;;
esac
shift
# Where the host forbids the setting (some container profiles do), the
# loader runs as it is.
setarch -R true 2>/dev/null && exec setarch -R "$loader" "$@"
exec "$loader" "$@"
