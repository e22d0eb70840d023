#ifndef TEST_SUPPORT_CHILD_PROCESS_H_
#define TEST_SUPPORT_CHILD_PROCESS_H_

#include <windows.h>

#include <string>

#include "base/core/process_util.h"
#include "base/core/scoped_handle_win.h"

namespace test_support {

// A program started by a test. A child still running when the holder goes
// away is terminated, so a failing test leaves no process behind. Used from
// one thread.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts `program` with the command line `"program" arguments`, in
  // `folder` (the test's current folder when empty).
  bool Start(const std::wstring& program,
             const std::wstring& arguments,
             const std::wstring& folder = std::wstring());
  // Sends the next started child's standard output and error to the file
  // `path` (replaced). Call before Start.
  void set_output_file(const std::wstring& path) { output_file_ = path; }
  // The started child's process id.
  DWORD id() const { return id_; }

  // Waits up to `timeout_ms` for the child to end. True when it ended; its
  // exit code is then in `exit_code`.
  bool WaitForExit(DWORD timeout_ms, DWORD* exit_code);

  void Terminate();

 private:
  base::OwnedHandle process_;
  DWORD id_ = 0;
  std::wstring output_file_;
};

// Starts a program and waits for it; the exit code, or `kNoExitCode` when
// it could not start or did not end within `timeout_ms`.
inline constexpr DWORD kNoExitCode = 0xDEADBEEF;
DWORD RunToExit(const std::wstring& program,
                const std::wstring& arguments,
                DWORD timeout_ms,
                const std::wstring& folder = std::wstring());

// Runs `program` to its end, then waits, within the same `timeout_ms`
// again, for the processes of the same file name that it started to end
// too. Its exit code, or `kNoExitCode` when it could not start or it or
// one of those did not end in time.
DWORD RunToExitWithChildren(const std::wstring& program,
                            const std::wstring& arguments,
                            DWORD timeout_ms);

// Polls for a top-level window of `window_class` and `title` that a program
// shows (it exists a moment before, while its controls are made); null when
// none is shown after `timeout_ms`.
HWND AwaitShownWindow(const wchar_t* window_class,
                      const wchar_t* title,
                      DWORD timeout_ms);

// Sets an environment variable of this process, which the programs it
// starts inherit, and puts the old value back when it goes. A null value
// removes the variable.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const wchar_t* value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::wstring name_;
  std::wstring old_value_;
  bool had_value_ = false;
};

// The processes a given process started.
class StartedBy : public base::ProcessEntryFilter {
 public:
  explicit StartedBy(DWORD parent_id) : parent_id_(parent_id) {}
  bool Includes(DWORD /*id*/, DWORD parent_id) const override {
    return parent_id == parent_id_;
  }

 private:
  DWORD parent_id_;
};

}  // namespace test_support

#endif  // TEST_SUPPORT_CHILD_PROCESS_H_
