# How the shipped programs are linked: as small as their code allows, and
# laid out so that the system can map their pages instead of copying them.
#
# - Link-time optimisation over the program and our libraries it links:
#   code that the program never reaches is left out. The libraries' objects
#   carry the compiler's intermediate code beside the ordinary code ("fat"
#   objects), so that every other program (the tests) links the ordinary
#   code as before: every link but the images' says -fno-lto (anywhere on
#   the command line, it keeps the compiler driver from handing the linker
#   its plugin at all).
# - Section garbage collection drops what nothing refers to.
# - Sections start on page boundaries in the file as well as in memory, so
#   that the loader can map each from the file and page it in as it is
#   touched. Wine's loader reads an image whose sections are not
#   page-aligned in its file whole into private memory: 1.3 MB of
#   Kelvo.exe's code and tables resident before anything ran.
#
# The rest of an image's size is the C++ library's stream and locale code,
# which every check's message stream needs.

add_link_options(
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:KELVO_WHOLE_PROGRAM>>>:-fno-lto>")

# Our static and object libraries that `target` links, directly or through
# others, appended to the list named `out`.
function(kelvo_linked_libraries target out)
  set(found ${${out}})
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(libraries)
    foreach(library IN LISTS libraries)
      if(NOT TARGET ${library} OR library IN_LIST found)
        continue()
      endif()
      get_target_property(imported ${library} IMPORTED)
      get_target_property(type ${library} TYPE)
      if(imported OR NOT type MATCHES "STATIC_LIBRARY|OBJECT_LIBRARY")
        continue()
      endif()
      list(APPEND found ${library})
      kelvo_linked_libraries(${library} found)
    endforeach()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Links each program given as described above.
function(kelvo_optimize_images)
  foreach(image IN LISTS ARGN)
    set(libraries "")
    kelvo_linked_libraries(${image} libraries)
    foreach(target IN LISTS libraries image)
      target_compile_options(${target} PRIVATE -flto -ffat-lto-objects)
    endforeach()
    set_target_properties(${image} PROPERTIES KELVO_WHOLE_PROGRAM ON)
    target_link_options(${image} PRIVATE -flto=auto -Wl,--gc-sections
                        -Wl,--file-alignment,0x1000)
  endforeach()
endfunction()
