// How long Kelvo.exe takes from start to exit with the sample module, beside
// a minimal loader with the same manifest that only loads the module and
// calls its entry. Both are started with "--close-after-ms=0", so the
// module's window closes at once. They take turns, so that other work on
// the machine weighs on both alike, and each figure is the median of its
// launches: a start now and then takes twice as long when the machine is
// busy.
//
// The programs are taken from the folder named by the environment variable
// KELVO_BENCH_INSTALL, which tools/run_benchmarks.sh fills by the install
// step (stripped programs, the module in runtime\, the loader stripped the
// same way); without it, from this program's own folder, as built.

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/core/base_paths.h"
#include "base/core/codepage_conversions.h"
#include "base/core/process_util.h"
#include "base/core/scoped_handle_win.h"
#include "bench/bench_report.h"
#include "benchmark/benchmark.h"

namespace {

std::wstring ProgramFolder() {
  const char* const install = std::getenv("KELVO_BENCH_INSTALL");
  if (install && *install) {
    std::wstring folder = base::Utf8ToWide(std::string(install));
    if (folder.back() != L'\\' && folder.back() != L'/')
      folder += L'\\';
    return folder;
  }
  return base::ExecutableFolder();
}

// Starts `program` and waits for it; the seconds it took, or a negative
// value when it could not start or did not end with 0. What the module
// prints goes nowhere.
double TimedRun(const std::wstring& program) {
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  base::OwnedHandle nowhere(
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, OPEN_EXISTING, 0, nullptr));
  base::LaunchOptions options;
  options.program = program;
  options.output = nowhere.get();
  base::OwnedHandle process;
  const double start = bench::SecondsNow();
  if (!base::LaunchProcess(L"\"" + program + L"\" --close-after-ms=0", options,
                           &process)) {
    return -1;
  }
  WaitForSingleObject(process.get(), INFINITE);
  const double seconds = bench::SecondsNow() - start;
  DWORD exit_code = 1;
  if (!GetExitCodeProcess(process.get(), &exit_code) || exit_code != 0)
    return -1;
  return seconds;
}

void Launches(benchmark::State& state) {
  const std::wstring kelvo = ProgramFolder() + L"Kelvo.exe";
  const std::wstring loader = ProgramFolder() + L"minimal_loader.exe";
  // Once each untimed, so that both start from warm file caches.
  if (TimedRun(kelvo) < 0 || TimedRun(loader) < 0) {
    state.SkipWithError("a program did not run to a clean exit");
    return;
  }
  std::vector<double> kelvo_seconds;
  std::vector<double> loader_seconds;
  bool kelvo_first = true;
  for (auto _ : state) {
    // Each goes first in every other round.
    const double first = TimedRun(kelvo_first ? kelvo : loader);
    const double second = TimedRun(kelvo_first ? loader : kelvo);
    if (first < 0 || second < 0) {
      state.SkipWithError("a program did not run to a clean exit");
      return;
    }
    kelvo_seconds.push_back(kelvo_first ? first : second);
    loader_seconds.push_back(kelvo_first ? second : first);
    kelvo_first = !kelvo_first;
  }
  state.counters["kelvo"] = bench::Median(kelvo_seconds);
  state.counters["loader"] = bench::Median(loader_seconds);
}

BENCHMARK(Launches)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(20);

}  // namespace

int main(int argc, char** argv) {
  const std::string name = "Launches/min_time:20.000/real_time";
  return bench::RunAndCompare(
      argc, argv,
      {{"launch to exit with the sample module", name + "#kelvo",
        "stripped minimal loader, same manifest", name + "#loader",
        bench::Figure::kMilliseconds, 1, "ratio<=1.05"}});
}
