# The hardened build (presets i686-hardened and x86_64-hardened): the same
# programs and tests, compiled with the checks that need no run-time library
# of their own, so that they run on every Windows like the product.
#
# -fsanitize=undefined with -fsanitize-undefined-trap-on-error turns
#   undefined behaviour (signed overflow, shifts out of range, misaligned or
#   null accesses, out-of-bounds indexing of arrays of known size, invalid
#   bool and enum loads, unreachable code reached, ...) into an illegal
#   instruction at the spot: the process dies with 0xC000001D, and the crash
#   handler's dump or Wine's trace points at the line. bounds-strict also
#   checks trailing arrays that g++'s plain bounds check lets through.
# -fstack-protector-strong puts a guard after the local arrays of every
#   function that has one; a smashed guard ends the process. mingw-w64's
#   libssp provides the guard and its check and links statically.
# -D_GLIBCXX_ASSERTIONS makes the standard library check its preconditions
#   (operator[] in range, front() of a non-empty container, ...).
#
# All of it applies to everything this tree compiles, GoogleTest included.
set(kelvo_hardening_flags
    -fsanitize=undefined -fsanitize=bounds-strict
    -fsanitize-undefined-trap-on-error -fstack-protector-strong)
add_compile_options(${kelvo_hardening_flags})
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(${kelvo_hardening_flags})
