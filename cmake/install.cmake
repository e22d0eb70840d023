# What an installation holds (tools/run_main.sh and tools/run_benchmarks.sh
# make one with "cmake --install"): Kelvo.exe and debug_message.exe, with
# the sample application module in runtime\. Each is shipped stripped, with
# its debug information beside it as NAME.debug (tools/split_debug_info.sh).
install(PROGRAMS $<TARGET_FILE:kelvo> $<TARGET_FILE:debug_message>
        DESTINATION .)
install(PROGRAMS $<TARGET_FILE:orvane_sample> DESTINATION runtime)
install(CODE "
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/tools/split_debug_info.sh ${KELVO_TRIPLE}
            \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:kelvo>
            \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:debug_message>
            \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/runtime/$<TARGET_FILE_NAME:orvane_sample>
    COMMAND_ERROR_IS_FATAL ANY)
")

# What is shipped is stripped, each debug file belongs to its image, and
# lldb resolves a crash dump's stack with the two.
if(KELVO_RUN_WINDOWS_TESTS)
  add_test(NAME install.stripped_with_debug_files
           COMMAND ${PROJECT_SOURCE_DIR}/tools/check_install.sh
                   ${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:crash_child>)
  set_tests_properties(install.stripped_with_debug_files PROPERTIES
                       TIMEOUT 180)
endif()
