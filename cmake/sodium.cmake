# libsodium, for the signature check of update programs only (Ed25519 and
# BLAKE2b). tools/build_sodium.sh keeps it under sodium/ in the build tree.
set(KELVO_SODIUM_DIR ${CMAKE_BINARY_DIR}/sodium)
kelvo_build_source_package(${PROJECT_SOURCE_DIR}/tools/build_sodium.sh
                           ${KELVO_SODIUM_DIR} ${KELVO_TRIPLE})

# Linked statically: SODIUM_STATIC keeps the headers from declaring DLL
# imports. Its random source is advapi32's.
add_library(sodium STATIC IMPORTED GLOBAL)
set_target_properties(sodium PROPERTIES
  IMPORTED_LOCATION ${KELVO_SODIUM_DIR}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${KELVO_SODIUM_DIR}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  INTERFACE_LINK_LIBRARIES advapi32)
