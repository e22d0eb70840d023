// What writing a dump on request costs beside the platform's writer called
// directly from a helper thread of the same process, with the same modules
// loaded; and the direct call with rpcrt4.dll loaded as well beside the
// same call without it, to show what one module more costs. Each pair takes
// turns, so that other work on the machine weighs on both alike. Under Wine
// most of the time is the platform's writer, which takes longer with every
// loaded module.

#include <windows.h>

#include <dbghelp.h>

#include <functional>
#include <string>
#include <thread>

#include "bench/bench_report.h"
#include "benchmark/benchmark.h"
#include "crash_handler/exception_handler.h"

namespace {

std::wstring DumpFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"kelvo_dump_benchmark";
  CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

// Deletes every dump in `folder`: the handler writes none while two stand
// there.
void DeleteDumps(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*.dmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    DeleteFileW((folder + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// A direct call of the platform's writer from a helper thread.
class DirectWriter {
 public:
  DirectWriter()
      : dbghelp_(LoadLibraryW(L"dbghelp.dll")),
        write_(reinterpret_cast<decltype(&MiniDumpWriteDump)>(
            reinterpret_cast<void*>(
                GetProcAddress(dbghelp_, "MiniDumpWriteDump")))),
        path_(DumpFolder() + L"\\direct.dmp") {}
  ~DirectWriter() {
    DeleteFileW(path_.c_str());
    FreeLibrary(dbghelp_);
  }

  bool Write() const {
    bool written = false;
    std::thread helper([&] {
      const HANDLE file =
          CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
      written =
          write_ && write_(GetCurrentProcess(), GetCurrentProcessId(), file,
                           MiniDumpNormal, nullptr, nullptr, nullptr) == TRUE;
      CloseHandle(file);
    });
    helper.join();
    return written;
  }

 private:
  const HMODULE dbghelp_;
  decltype(&MiniDumpWriteDump) const write_;
  const std::wstring path_;
};

// Times `first` and `second` in turns (each goes first in every other
// round) into the counters "first" and "second".
void TakeTurns(benchmark::State& state,
               const std::function<bool()>& first,
               const std::function<bool()>& second) {
  double seconds[2] = {0, 0};
  const std::function<bool()>* const sides[2] = {&first, &second};
  int round = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const int side = (round + turn) % 2;
      const double start = bench::SecondsNow();
      if (!(*sides[side])()) {
        state.SkipWithError("no dump was written");
        return;
      }
      seconds[side] += bench::SecondsNow() - start;
    }
    ++round;
  }
  state.counters["first"] =
      benchmark::Counter(seconds[0], benchmark::Counter::kAvgIterations);
  state.counters["second"] =
      benchmark::Counter(seconds[1], benchmark::Counter::kAvgIterations);
}

void DumpOnRequest(benchmark::State& state) {
  const std::wstring folder = DumpFolder();
  DeleteDumps(folder);
  crash_handler::ExceptionHandler handler(
      folder, nullptr, nullptr, nullptr,
      crash_handler::ExceptionHandler::HANDLER_NONE);
  const DirectWriter direct;
  TakeTurns(
      state,
      [&] {
        const bool written = handler.WriteDumpNow();
        DeleteDumps(folder);
        return written;
      },
      [&] { return direct.Write(); });
}

void DirectDumpWithRpcrt4(benchmark::State& state) {
  const DirectWriter direct;
  TakeTurns(
      state,
      [&] {
        const HMODULE rpcrt4 = LoadLibraryW(L"rpcrt4.dll");
        const bool written = direct.Write();
        FreeLibrary(rpcrt4);
        return written;
      },
      [&] { return direct.Write(); });
}

// One dump takes seconds under Wine: two rounds of each pair are enough.
BENCHMARK(DumpOnRequest)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(DirectDumpWithRpcrt4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  using bench::Figure;
  const std::string ours = "DumpOnRequest/iterations:2/real_time";
  const std::string rpcrt4 = "DirectDumpWithRpcrt4/iterations:2/real_time";
  return bench::RunAndCompare(
      argc, argv,
      {{"dump on request (WriteDumpNow)", ours + "#first",
        "MiniDumpWriteDump from a helper thread", ours + "#second",
        Figure::kMilliseconds, 1, "-"},
       {"direct MiniDumpWriteDump, rpcrt4.dll also loaded", rpcrt4 + "#first",
        "without rpcrt4.dll", rpcrt4 + "#second", Figure::kMilliseconds, 1,
        "-"}});
}
