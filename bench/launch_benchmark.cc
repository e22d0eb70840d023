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
//
// A second pair shows that crash reports waiting to be sent cost a start
// nothing: Kelvo.exe set up to send reports to a collector that takes the
// connection and never answers, with 5 reports in its store, beside the
// same Kelvo.exe with an empty store. The reports go on a thread-pool
// work item that the module's entry never waits for; the user's
// crash-report values are put back afterwards.

#include <windows.h>

#include <winsock2.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/crash_upload_settings.h"
#include "base/core/base_paths.h"
#include "base/core/codepage_conversions.h"
#include "base/core/process_util.h"
#include "base/core/registry.h"
#include "base/core/scoped_handle_win.h"
#include "bench/bench_report.h"
#include "benchmark/benchmark.h"
#include "test_support/child_process.h"
#include "test_support/report_dump.h"
#include "test_support/test_files.h"
#include "test_support/test_registry.h"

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

// Times `ours` and `peer` by turns, each going first in every other round,
// after one untimed run each so that both start from warm file caches;
// each answers the seconds it took, or a negative value when its program
// did not run to a clean exit. The medians go into the counters named.
void TakeTurns(benchmark::State& state,
               const std::function<double()>& ours,
               const std::function<double()>& peer,
               const char* ours_counter,
               const char* peer_counter) {
  if (ours() < 0 || peer() < 0) {
    state.SkipWithError("a program did not run to a clean exit");
    return;
  }
  std::vector<double> ours_seconds;
  std::vector<double> peer_seconds;
  bool ours_first = true;
  for (auto _ : state) {
    const double first = ours_first ? ours() : peer();
    const double second = ours_first ? peer() : ours();
    if (first < 0 || second < 0) {
      state.SkipWithError("a program did not run to a clean exit");
      return;
    }
    ours_seconds.push_back(ours_first ? first : second);
    peer_seconds.push_back(ours_first ? second : first);
    ours_first = !ours_first;
  }
  state.counters[ours_counter] = bench::Median(ours_seconds);
  state.counters[peer_counter] = bench::Median(peer_seconds);
}

void Launches(benchmark::State& state) {
  const std::wstring kelvo = ProgramFolder() + L"Kelvo.exe";
  const std::wstring loader = ProgramFolder() + L"minimal_loader.exe";
  const std::function<double()> run_kelvo = [&] { return TimedRun(kelvo); };
  const std::function<double()> run_loader = [&] { return TimedRun(loader); };
  TakeTurns(state, run_kelvo, run_loader, "kelvo", "loader");
}

BENCHMARK(Launches)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(20);

// A collector on 127.0.0.1 that takes every connection and never answers,
// until it goes.
class StallingCollector {
 public:
  StallingCollector() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
      return;
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (listener_ == INVALID_SOCKET ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, SOMAXCONN) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) !=
            0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      for (SOCKET taken;
           (taken = accept(listener_, nullptr, nullptr)) != INVALID_SOCKET;) {
        taken_.push_back(taken);
      }
    });
  }
  StallingCollector(const StallingCollector&) = delete;
  StallingCollector& operator=(const StallingCollector&) = delete;
  ~StallingCollector() {
    if (listener_ != INVALID_SOCKET)
      closesocket(listener_);
    if (acceptor_.joinable())
      acceptor_.join();
    for (const SOCKET taken : taken_)
      closesocket(taken);
    WSACleanup();
  }

  int port() const { return port_; }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<SOCKET> taken_;  // The acceptor's until it has ended.
};

void LaunchesWithPendingReports(benchmark::State& state) {
  const test_support::ScopedRegistryRestore settings(
      HKEY_CURRENT_USER, app::kUserSettingsKey,
      {app::kUploadUrlValue, app::kConsentValue});
  const StallingCollector collector;
  if (!collector.port()) {
    state.SkipWithError("no collector");
    return;
  }
  base::RegistryKey user(HKEY_CURRENT_USER, app::kUserSettingsKey,
                         KEY_SET_VALUE);
  user.WriteString(app::kUploadUrlValue,
                   (L"http://127.0.0.1:" + std::to_wstring(collector.port()) +
                    L"/api/1/minidump/")
                       .c_str());
  user.WriteDword(app::kConsentValue, 1);

  // Each start finds its own empty temporary folder, and one of two
  // local application-data folders: one whose store holds 5 reports,
  // which stay there (the collector never answers), and an empty one.
  const test_support::ScopedTempDir temp(L"bench-temp");
  const test_support::ScopedTempDir pending(L"bench-pending");
  const test_support::ScopedTempDir empty(L"bench-empty");
  const std::wstring store = pending.path() + L"\\Kelvo\\Crash Reports";
  test_support::MakeFolder(pending.path() + L"\\Kelvo");
  test_support::MakeFolder(store);
  for (int i = 0; i < 5; ++i) {
    test_support::WriteTextFile(
        store + L"\\pending-" + std::to_wstring(i) + L".dmp",
        test_support::MakeReportDump(L"Orvane", 64 * 1024));
  }
  const test_support::ScopedEnvironment tmp(L"TMP", temp.path().c_str());
  const test_support::ScopedEnvironment temp_variable(L"TEMP",
                                                      temp.path().c_str());
  const test_support::ScopedEnvironment local(L"LOCALAPPDATA",
                                              empty.path().c_str());

  const std::wstring kelvo = ProgramFolder() + L"Kelvo.exe";
  const auto run = [&](const test_support::ScopedTempDir& folder) {
    SetEnvironmentVariableW(L"LOCALAPPDATA", folder.path().c_str());
    return TimedRun(kelvo);
  };
  const std::function<double()> with_reports = [&] { return run(pending); };
  const std::function<double()> without = [&] { return run(empty); };
  TakeTurns(state, with_reports, without, "pending", "empty");
}

BENCHMARK(LaunchesWithPendingReports)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(20);

}  // namespace

int main(int argc, char** argv) {
  const std::string name = "Launches/min_time:20.000/real_time";
  const std::string pending =
      "LaunchesWithPendingReports/min_time:20.000/real_time";
  return bench::RunAndCompare(
      argc, argv,
      {{"launch to exit with the sample module", name + "#kelvo",
        "stripped minimal loader, same manifest", name + "#loader",
        bench::Figure::kMilliseconds, 1, "ratio<=1.05"},
       {"launch to exit, 5 crash reports pending, collector stalls",
        pending + "#pending", "the same launch, no report pending",
        pending + "#empty", bench::Figure::kMilliseconds, 1, "ratio<=1.05"}});
}
