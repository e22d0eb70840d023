// What a log line costs beside writing the same bytes by hand: LOG(INFO) to
// a file guarded by the cross-process mutex, beside a bare loop that waits
// for a named mutex, moves to the end of its file, writes the line and
// releases the mutex; LOG(INFO) under the in-process lock, beside one
// WriteFile per line on a handle opened for appending; and a message below
// the minimum level, which should cost next to nothing. Under Wine the
// mutex and the write are calls into the Wine server, most of a line's
// cost.

#include <windows.h>

#include <string>
#include <vector>

#include "base/core/logging.h"
#include "bench/bench_report.h"
#include "benchmark/benchmark.h"

namespace {

// A line as long as the ones LOG writes here: the default prefix (time
// stamp, severity, file and line), the text and CR LF.
const std::string kLine =
    "[1211/150405:INFO:bench/logging_benchmark.cc(60)] benchmark line "
    "12345\r\n";

std::wstring TempFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

// Logs into a file of its own while it exists, then puts the defaults back.
class ScopedLogFile {
 public:
  explicit ScopedLogFile(base::LogLockMode lock_mode)
      : path_(TempFile(L"kelvo_logging_benchmark.log")) {
    base::ConfigureLogging(path_.c_str(), base::LOG_TO_FILE, lock_mode,
                           base::ERASE_EXISTING_LOG);
  }
  ~ScopedLogFile() {
    base::ConfigureLogging(nullptr, base::LOG_TO_FILE,
                           base::LOG_LOCK_SYSTEM_MUTEX,
                           base::KEEP_EXISTING_LOG);
    base::ReleaseLogFile();
    DeleteFileW(path_.c_str());
  }

 private:
  const std::wstring path_;
};

// Lines written in a block, each block timed as a whole.
constexpr int kBlockLines = 50;

// A file of the benchmark's own, opened with `access`, deleted afterwards.
class ScratchFile {
 public:
  explicit ScratchFile(DWORD access)
      : path_(TempFile(L"kelvo_logging_benchmark_peer.log")),
        handle_(CreateFileW(path_.c_str(),
                            access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr,
                            CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~ScratchFile() {
    CloseHandle(handle_);
    DeleteFileW(path_.c_str());
  }
  HANDLE handle() const { return handle_; }

 private:
  const std::wstring path_;
  const HANDLE handle_;
};

void WriteLine(HANDLE file) {
  DWORD written = 0;
  WriteFile(file, kLine.data(), static_cast<DWORD>(kLine.size()), &written,
            nullptr);
}

// Blocks of LOG(INFO) lines and blocks of the peer's lines, in turns (each
// block goes first in every other round), so that other work on the
// machine weighs on both alike. The counters "ours" and "peer" hold the
// median seconds per line of their blocks.
template <typename PeerLine>
void TakeTurns(benchmark::State& state,
               base::LogLockMode lock_mode,
               PeerLine peer_line) {
  ScopedLogFile log(lock_mode);
  const int number = 12345;
  std::vector<double> ours;
  std::vector<double> peer;
  bool ours_first = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool our_turn = ours_first == (turn == 0);
      const double start = bench::SecondsNow();
      for (int i = 0; i < kBlockLines; ++i) {
        if (our_turn)
          LOG(INFO) << "benchmark line " << number;
        else
          peer_line();
      }
      (our_turn ? ours : peer)
          .push_back((bench::SecondsNow() - start) / kBlockLines);
    }
    ours_first = !ours_first;
  }
  state.counters["ours"] = bench::Median(ours);
  state.counters["peer"] = bench::Median(peer);
}

// The peer waits for a named mutex of its own, moves to the end of its
// file, writes the line and releases the mutex.
void WithSystemMutex(benchmark::State& state) {
  const ScratchFile file(GENERIC_WRITE);
  const HANDLE mutex =
      CreateMutexW(nullptr, FALSE, L"Global\\kelvo_logging_benchmark_peer");
  TakeTurns(state, base::LOG_LOCK_SYSTEM_MUTEX, [&] {
    WaitForSingleObject(mutex, INFINITE);
    SetFilePointer(file.handle(), 0, nullptr, FILE_END);
    WriteLine(file.handle());
    ReleaseMutex(mutex);
  });
  CloseHandle(mutex);
}

// The peer writes each line with one WriteFile on an append-only handle.
void WithInProcessLock(benchmark::State& state) {
  const ScratchFile file(FILE_APPEND_DATA);
  TakeTurns(state, base::LOG_LOCK_IN_PROCESS,
            [&] { WriteLine(file.handle()); });
}

void LogBelowMinimumLevel(benchmark::State& state) {
  ScopedLogFile log(base::LOG_LOCK_SYSTEM_MUTEX);
  base::SetMinimumLogLevel(base::LOG_WARNING);
  int line = 12345;
  for (auto _ : state)
    LOG(INFO) << "benchmark line " << line;
  base::SetMinimumLogLevel(base::LOG_INFO);
}

BENCHMARK(WithSystemMutex)->UseRealTime()->MinTime(3);
BENCHMARK(WithInProcessLock)->UseRealTime()->MinTime(3);
BENCHMARK(LogBelowMinimumLevel)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  using bench::Comparison;
  using bench::Figure;
  const std::string mutex = "WithSystemMutex/min_time:3.000/real_time";
  const std::string lock = "WithInProcessLock/min_time:3.000/real_time";
  const std::vector<Comparison> rows = {
      {"LOG(INFO) to a file, cross-process mutex", mutex + "#ours",
       "bare loop: mutex wait, SetFilePointer, WriteFile, release",
       mutex + "#peer", Figure::kThousandsPerSecond, 1, "maxratio<=1.0"},
      {"LOG(INFO), in-process lock", lock + "#ours",
       "one WriteFile per line, append-only handle", lock + "#peer",
       Figure::kThousandsPerSecond, 1, "ratio<=1.111"},
      {"message below the minimum level", "LogBelowMinimumLevel/real_time", "",
       "", Figure::kNanosecondsEach, 1, "value<=5"},
  };
  return bench::RunAndCompare(argc, argv, rows);
}
