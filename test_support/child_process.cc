/*
 * Starts, waits for and ends test programs through base's launcher, with ChildProcess holding each
 * child's process handle until the child has ended or been killed. RunToExit and
 * RunToExitWithChildren wrap one child's whole life. AwaitShownWindow polls for a visible window,
 * and ScopedEnvironment changes a variable for the children started while it lives.
 */
#include "test_support/child_process.h"

#include <cstdio>

#include "base/core/codepage_conversions.h"
#include "base/core/process_util.h"
#include "test_support/test_files.h"

namespace test_support {

ChildProcess::~ChildProcess() {
  Terminate();
}

bool ChildProcess::Start(const std::wstring& program,
                         const std::wstring& arguments,
                         const std::wstring& folder) {
  // Quoting keeps a program path with spaces one argument.
  std::wstring command_line = L"\"" + program + L"\"";
  if (!arguments.empty())
    command_line += L" " + arguments;
  base::LaunchOptions options;
  options.program = program;
  options.folder = folder;
  base::OwnedHandle output;
  if (!output_file_.empty()) {
    // The handle must be inheritable for the child to write to it; the share flags let the test
    // read the file while the child writes.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    output.Set(CreateFileW(output_file_.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.is_valid())
      return false;
    options.output = output.get();
  }
  return base::LaunchProcess(command_line, options, &process_, &id_);
}

bool ChildProcess::WaitForExit(DWORD timeout_ms, DWORD* exit_code) {
  // A timeout or a failed wait leaves process_ open, so Terminate or the destructor can still kill
  // the child.
  if (!process_.is_valid() ||
      WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) {
    return false;
  }
  GetExitCodeProcess(process_.get(), exit_code);
  // Once closed, a second WaitForExit returns false and Terminate does nothing.
  process_.Close();
  return true;
}

void ChildProcess::Terminate() {
  if (!process_.is_valid())
    return;
  TerminateProcess(process_.get(), 1);
  // Waits up to 10 seconds for the child to be gone before its handle closes.
  WaitForSingleObject(process_.get(), 10000);
  process_.Close();
}

HWND AwaitShownWindow(const wchar_t* window_class,
                      const wchar_t* title,
                      DWORD timeout_ms) {
  HWND window = nullptr;
  const bool shown = AwaitCondition(timeout_ms, [&] {
    window = FindWindowW(window_class, title);
    return window && IsWindowVisible(window);
  });
  return shown ? window : nullptr;
}

DWORD RunToExit(const std::wstring& program,
                const std::wstring& arguments,
                DWORD timeout_ms,
                const std::wstring& folder) {
  ChildProcess child;
  DWORD exit_code = kNoExitCode;
  // Says why on standard error, so that a failing test's log shows whether
  // the program did not start or did not end.
  if (!child.Start(program, arguments, folder)) {
    std::fprintf(stderr, "RunToExit: %s did not start, error %lu\n",
                 base::WideToUtf8(program).c_str(), GetLastError());
    return kNoExitCode;
  }
  if (!child.WaitForExit(timeout_ms, &exit_code)) {
    std::fprintf(stderr, "RunToExit: %s did not end within %lu ms, error %lu\n",
                 base::WideToUtf8(program).c_str(), timeout_ms, GetLastError());
    return kNoExitCode;
  }
  return exit_code;
}

DWORD RunToExitWithChildren(const std::wstring& program,
                            const std::wstring& arguments,
                            DWORD timeout_ms) {
  ChildProcess child;
  DWORD exit_code = kNoExitCode;
  if (!child.Start(program, arguments) ||
      !child.WaitForExit(timeout_ms, &exit_code)) {
    return kNoExitCode;
  }
  const StartedBy started(child.id());
  // The file name after the last slash or backslash: "C:\bin\app.exe" gives "app.exe"; with
  // neither, npos + 1 wraps to 0 and the whole name is kept.
  const std::wstring image = program.substr(program.find_last_of(L"\\/") + 1);
  // The same timeout_ms is given again, so the two waits together may take up to twice it.
  return base::AwaitProcessesExit(image, timeout_ms, &started) ? exit_code
                                                               : kNoExitCode;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t* name, const wchar_t* value)
    : name_(name) {
  wchar_t old_value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name, old_value, MAX_PATH);
  // A length of 0 (unset or empty) or of MAX_PATH or more (too long for the buffer) counts as no
  // value, so the destructor then removes the variable.
  had_value_ = length > 0 && length < MAX_PATH;
  if (had_value_)
    old_value_.assign(old_value, length);
  SetEnvironmentVariableW(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  SetEnvironmentVariableW(name_.c_str(),
                          had_value_ ? old_value_.c_str() : nullptr);
}

}  // namespace test_support
