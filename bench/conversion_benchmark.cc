// What converting between UTF-8 and wide strings costs beside the
// platform's converter called directly: ASCII and CJK text of 16, 64, 1024
// and 65536 characters, each direction. The peers are the direct call into
// a buffer made ready beforehand; the same call with one allocation of the
// result around it (the short results never fit a string's inline buffer, so
// that allocation is part of any conversion that returns a string; it is as
// large as a string of that length takes, terminator included, since the
// heap's cost differs from one size to the next); and, for ASCII, a plain
// SSE2 loop that widens or narrows into a ready buffer. Throughput counts
// the bytes of the UTF-8 side.

#include <windows.h>

#include <emmintrin.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/core/codepage_conversions.h"
#include "bench/bench_report.h"
#include "benchmark/benchmark.h"

namespace {

constexpr int kSizes[] = {16, 64, 1024, 65536};

// `count` printable ASCII characters, or `count` ideographs from the CJK
// block, from a fixed seed.
std::wstring MakeWide(bool cjk, int count) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> ascii(0x20, 0x7E);
  std::uniform_int_distribution<int> ideograph(0x4E00, 0x9FFF);
  std::wstring text;
  for (int i = 0; i < count; ++i)
    text.push_back(
        static_cast<wchar_t>(cjk ? ideograph(random) : ascii(random)));
  return text;
}

std::string MakeUtf8(bool cjk, int count) {
  return base::WideToUtf8(MakeWide(cjk, count));
}

void SetUtf8Bytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes));
}

// UTF-8 to wide.

void Utf8ToWide(benchmark::State& state, bool cjk) {
  const std::string utf8 = MakeUtf8(cjk, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::wstring wide = base::Utf8ToWide(utf8);
    benchmark::DoNotOptimize(wide.data());
  }
  SetUtf8Bytes(state, utf8.size());
}

void MultiByteToWideCharReady(benchmark::State& state, bool cjk) {
  const std::string utf8 = MakeUtf8(cjk, static_cast<int>(state.range(0)));
  std::vector<wchar_t> ready(utf8.size());
  const int length = static_cast<int>(utf8.size());
  for (auto _ : state) {
    const int written = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length,
                                            ready.data(), length);
    benchmark::DoNotOptimize(written);
    benchmark::DoNotOptimize(ready.data());
  }
  SetUtf8Bytes(state, utf8.size());
}

void MultiByteToWideCharAllocated(benchmark::State& state, bool cjk) {
  const int count = static_cast<int>(state.range(0));
  const std::string utf8 = MakeUtf8(cjk, count);
  const int length = static_cast<int>(utf8.size());
  for (auto _ : state) {
    std::unique_ptr<wchar_t[]> result(new wchar_t[count + 1]);
    const int written = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length,
                                            result.get(), count);
    benchmark::DoNotOptimize(written);
    benchmark::DoNotOptimize(result.get());
  }
  SetUtf8Bytes(state, utf8.size());
}

// The plain SSE2 loops the peers run; on i686 the processor must have SSE2.
[[gnu::target("sse2")]] void WidenLoop(const char* in,
                                       size_t count,
                                       wchar_t* out) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i + 16 <= count; i += 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                     _mm_unpackhi_epi8(bytes, zero));
  }
}

[[gnu::target("sse2")]] void NarrowLoop(const wchar_t* in,
                                        size_t count,
                                        char* out) {
  for (size_t i = 0; i + 16 <= count; i += 16) {
    const __m128i low =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i high =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(low, high));
  }
}

void Sse2Widen(benchmark::State& state) {
  const std::string ascii = MakeUtf8(false, static_cast<int>(state.range(0)));
  std::vector<wchar_t> ready(ascii.size());
  for (auto _ : state) {
    WidenLoop(ascii.data(), ascii.size(), ready.data());
    benchmark::DoNotOptimize(ready.data());
  }
  SetUtf8Bytes(state, ascii.size());
}

// Wide to UTF-8.

void WideToUtf8(benchmark::State& state, bool cjk) {
  const std::wstring wide = MakeWide(cjk, static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string utf8 = base::WideToUtf8(wide);
    bytes = utf8.size();
    benchmark::DoNotOptimize(utf8.data());
  }
  SetUtf8Bytes(state, bytes);
}

void WideCharToMultiByteReady(benchmark::State& state, bool cjk) {
  const std::wstring wide = MakeWide(cjk, static_cast<int>(state.range(0)));
  const int length = static_cast<int>(wide.size());
  std::vector<char> ready(3 * wide.size());
  const int capacity = static_cast<int>(ready.size());
  int written = 0;
  for (auto _ : state) {
    written = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, ready.data(),
                                  capacity, nullptr, nullptr);
    benchmark::DoNotOptimize(written);
    benchmark::DoNotOptimize(ready.data());
  }
  SetUtf8Bytes(state, static_cast<size_t>(written));
}

void WideCharToMultiByteAllocated(benchmark::State& state, bool cjk) {
  const std::wstring wide = MakeWide(cjk, static_cast<int>(state.range(0)));
  const int length = static_cast<int>(wide.size());
  // The result's size: one byte per ASCII character, three per ideograph.
  const int size = length * (cjk ? 3 : 1);
  for (auto _ : state) {
    std::unique_ptr<char[]> result(new char[size + 1]);
    const int written = WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), length, result.get(), size, nullptr, nullptr);
    benchmark::DoNotOptimize(written);
    benchmark::DoNotOptimize(result.get());
  }
  SetUtf8Bytes(state, static_cast<size_t>(size));
}

void Sse2Narrow(benchmark::State& state) {
  const std::wstring wide = MakeWide(false, static_cast<int>(state.range(0)));
  std::vector<char> ready(wide.size());
  for (auto _ : state) {
    NarrowLoop(wide.data(), wide.size(), ready.data());
    benchmark::DoNotOptimize(ready.data());
  }
  SetUtf8Bytes(state, wide.size());
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  for (const int size : kSizes)
    benchmark->Arg(size);
  benchmark->UseRealTime();
}

BENCHMARK_CAPTURE(Utf8ToWide, Ascii, false)->Apply(Sizes);
BENCHMARK_CAPTURE(MultiByteToWideCharReady, Ascii, false)->Apply(Sizes);
BENCHMARK_CAPTURE(MultiByteToWideCharAllocated, Ascii, false)->Apply(Sizes);
BENCHMARK(Sse2Widen)->Apply(Sizes);
BENCHMARK_CAPTURE(WideToUtf8, Ascii, false)->Apply(Sizes);
BENCHMARK_CAPTURE(WideCharToMultiByteReady, Ascii, false)->Apply(Sizes);
BENCHMARK_CAPTURE(WideCharToMultiByteAllocated, Ascii, false)->Apply(Sizes);
BENCHMARK(Sse2Narrow)->Apply(Sizes);
BENCHMARK_CAPTURE(Utf8ToWide, Cjk, true)->Apply(Sizes);
BENCHMARK_CAPTURE(MultiByteToWideCharReady, Cjk, true)->Apply(Sizes);
BENCHMARK_CAPTURE(MultiByteToWideCharAllocated, Cjk, true)->Apply(Sizes);
BENCHMARK_CAPTURE(WideToUtf8, Cjk, true)->Apply(Sizes);
BENCHMARK_CAPTURE(WideCharToMultiByteReady, Cjk, true)->Apply(Sizes);
BENCHMARK_CAPTURE(WideCharToMultiByteAllocated, Cjk, true)->Apply(Sizes);

std::string Name(const std::string& benchmark, int size) {
  return benchmark + "/" + std::to_string(size) + "/real_time";
}

std::string SizeText(int size) {
  return size >= 1024 ? std::to_string(size / 1024) + "K"
                      : std::to_string(size);
}

// The goal rows: from 1K characters up against the direct call; below,
// against the direct call plus the result's allocation. ASCII also beside
// the SSE2 loop, and short CJK beside the bare direct call, without goals.
void AddDirection(std::vector<bench::Comparison>* rows,
                  const std::string& direction,
                  const std::string& ours,
                  const std::string& direct,
                  const std::string& sse2,
                  bool cjk) {
  const std::string kind = cjk ? "CJK" : "ASCII";
  const std::string ours_name = ours + "/" + (cjk ? "Cjk" : "Ascii");
  const std::string call = direction == "UTF-8 -> wide" ? "MultiByteToWideChar"
                                                        : "WideCharToMultiByte";
  for (const int size : kSizes) {
    const double utf8_bytes = size * (cjk ? 3.0 : 1.0);
    const std::string label =
        direction + ", " + kind + ", " + SizeText(size) + " chars";
    const bool is_long = size >= 1024;
    bench::Comparison row;
    row.label = label;
    row.ours = Name(ours_name, size);
    row.figure = bench::Figure::kGigabytesPerSecond;
    row.amount = utf8_bytes;
    if (is_long) {
      row.peer_label = call + " into a ready buffer";
      row.peer = Name(direct + "Ready/" + (cjk ? "Cjk" : "Ascii"), size);
      row.goal = cjk ? "ratio<=1.2" : "ratio<=0.5";
    } else {
      row.peer_label = call + " + one allocation";
      row.peer = Name(direct + "Allocated/" + (cjk ? "Cjk" : "Ascii"), size);
      row.goal = "ratio<=1.2";
    }
    rows->push_back(row);
    // The other peer without a goal: the bare call for short CJK text, and
    // for long text the call with the result's allocation, which under
    // Wine costs far more for results beyond about 100 KB.
    if (cjk && !is_long) {
      row.peer_label = call + " into a ready buffer";
      row.peer = Name(direct + "Ready/Cjk", size);
      row.goal = "-";
      rows->push_back(row);
    }
    if (is_long) {
      row.peer_label = call + " + one allocation";
      row.peer = Name(direct + "Allocated/" + (cjk ? "Cjk" : "Ascii"), size);
      row.goal = "-";
      rows->push_back(row);
    }
    if (!cjk) {
      row.peer_label = "plain SSE2 loop into a ready buffer";
      row.peer = Name(sse2, size);
      row.goal = "-";
      rows->push_back(row);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Comparison> rows;
  for (const bool cjk : {false, true}) {
    AddDirection(&rows, "UTF-8 -> wide", "Utf8ToWide", "MultiByteToWideChar",
                 "Sse2Widen", cjk);
    AddDirection(&rows, "wide -> UTF-8", "WideToUtf8", "WideCharToMultiByte",
                 "Sse2Narrow", cjk);
  }
  return bench::RunAndCompare(argc, argv, rows);
}
