/*
 * Hands the instance, the command tail and the built-in update public key to the launch sequence,
 * and returns its result.
 */
#include <windows.h>

#include "app/launcher.h"
#include "update_key.h"

int WINAPI wWinMain(HINSTANCE instance,
                    HINSTANCE /*previous_instance*/,
                    wchar_t* command_line,
                    int /*show_command*/) {
  // The launch sequence's result becomes the process exit code, which the tests expect to match
  // what the module returns.
  return app::RunLaunchSequence(instance, command_line,
                                KELVO_UPDATE_PUBLIC_KEY);
}
