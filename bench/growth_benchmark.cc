// Whether work that should leave nothing behind leaves memory behind: the
// private memory the process has committed after 10 000 tasks through a
// message loop, 100 exception handlers made and destroyed and 10 000 log
// lines, beside what it had committed before them.
//
// One task, two handlers and one log line go first, unmeasured: what they
// set up once for the process (the loop's thread slot, the log file and its
// buffers, the dump writer's library) is not growth. Nor is the stack of
// the last handler thread that ended, which Wine frees only when a later
// thread ends: a second handler first makes that state the steady one (the
// 64 KiB it keeps then stay the same after 1, 10, 100 or 300 more
// handlers). Tasks go in batches of 100, each
// run before the next is posted, so that the figure is what stays, not the
// heap a long queue needs at its peak. Private memory is the committed
// private regions of the address space (VirtualQuery), which the platform
// keeps for the process whatever the heap does with them.
//
// Each part checks its own result: every task ran, every handler installed
// its filter and put the one before it back, and the log file holds one
// line per message.

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/core/at_exit.h"
#include "base/core/logging.h"
#include "base/core/process_util.h"
#include "base/loop/message_loop.h"
#include "bench/bench_report.h"
#include "benchmark/benchmark.h"
#include "crash_handler/exception_handler.h"

namespace {

constexpr int kTasks = 10000;
constexpr int kTaskBatch = 100;
constexpr int kHandlers = 100;
constexpr int kLogLines = 10000;

class CountingTask : public base::Task {
 public:
  explicit CountingTask(int* count) : count_(count) {}
  void Run() override { ++*count_; }

 private:
  int* const count_;
};

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

size_t CommittedPrivateKiB() {
  const std::unique_ptr<base::ProcessStats> stats =
      base::ProcessStats::MakeProcessStats(base::CurrentProcessHandle());
  base::CommittedMemoryKB usage;
  stats->CommittedMemory(&usage);
  return usage.priv;
}

// Runs `count` tasks through `loop`, a batch at a time; false when any
// did not run.
bool RunTasks(base::MessageLoop* loop, int count) {
  int ran = 0;
  for (int posted = 0; posted < count;) {
    const int batch = std::min(kTaskBatch, count - posted);
    for (int i = 0; i < batch; ++i)
      loop->QueueTask(CURRENT_LOCATION, new CountingTask(&ran));
    posted += batch;
    loop->RunUntilDrained();
  }
  return ran == count;
}

LONG WINAPI NoFilter(EXCEPTION_POINTERS* /*exception*/) {
  return EXCEPTION_CONTINUE_SEARCH;
}

// Makes and destroys `count` handlers; false when one did not take the
// process's filter or did not give it back.
bool CycleHandlers(const std::wstring& dump_folder, int count) {
  const LPTOP_LEVEL_EXCEPTION_FILTER before =
      SetUnhandledExceptionFilter(&NoFilter);
  bool all_well = true;
  for (int i = 0; i < count; ++i) {
    {
      crash_handler::ExceptionHandler handler(
          dump_folder, nullptr, nullptr, nullptr,
          crash_handler::ExceptionHandler::HANDLER_ALL);
      // Asking puts the answer back at once.
      const LPTOP_LEVEL_EXCEPTION_FILTER installed =
          SetUnhandledExceptionFilter(&NoFilter);
      SetUnhandledExceptionFilter(installed);
      all_well = all_well && installed != &NoFilter;
    }
    const LPTOP_LEVEL_EXCEPTION_FILTER restored =
        SetUnhandledExceptionFilter(&NoFilter);
    all_well = all_well && restored == &NoFilter;
  }
  SetUnhandledExceptionFilter(before);
  return all_well;
}

// The lines of the file at `path`; -1 when it cannot be read.
int CountLines(const std::wstring& path) {
  const HANDLE file = CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return -1;
  int lines = 0;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    for (DWORD i = 0; i < read; ++i)
      lines += buffer[i] == '\n';
  }
  CloseHandle(file);
  return lines;
}

void WriteLogLines(int count) {
  for (int i = 0; i < count; ++i)
    LOG(INFO) << "growth line " << i;
}

void Growth(benchmark::State& state) {
  const std::wstring dump_folder = TempPath(L"kelvo_growth_benchmark");
  CreateDirectoryW(dump_folder.c_str(), nullptr);
  const std::wstring log_path = TempPath(L"kelvo_growth_benchmark.log");
  base::ConfigureLogging(log_path.c_str(), base::LOG_TO_FILE,
                         base::LOG_LOCK_IN_PROCESS, base::ERASE_EXISTING_LOG);
  base::MessageLoop loop;
  size_t before = 0;
  size_t after = 0;
  bool all_well = true;
  for (auto _ : state) {
    all_well = RunTasks(&loop, 1) && CycleHandlers(dump_folder, 2);
    WriteLogLines(1);
    before = CommittedPrivateKiB();
    all_well = all_well && RunTasks(&loop, kTasks) &&
               CycleHandlers(dump_folder, kHandlers);
    WriteLogLines(kLogLines);
    after = CommittedPrivateKiB();
  }
  base::ConfigureLogging(nullptr, base::LOG_TO_FILE,
                         base::LOG_LOCK_SYSTEM_MUTEX, base::KEEP_EXISTING_LOG);
  base::ReleaseLogFile();
  const int lines = CountLines(log_path);
  DeleteFileW(log_path.c_str());
  RemoveDirectoryW(dump_folder.c_str());
  if (!all_well || lines != 1 + kLogLines) {
    state.SkipWithError("the work did not all happen");
    return;
  }
  state.counters["after"] = static_cast<double>(after);
  state.counters["before"] = static_cast<double>(before);
}

// One round: the figure is a difference of two readings, not a rate.
BENCHMARK(Growth)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The clocks and the per-thread loop slot are process-wide objects.
  base::AtExitManager exit_manager;
  const std::string name = "Growth/iterations:1/real_time";
  return bench::RunAndCompare(
      argc, argv,
      {{"private memory after 10 000 tasks, 100 handlers, 10 000 log lines",
        name + "#after", "before them", name + "#before", bench::Figure::kKiB,
        1, "excess<=64"}});
}
