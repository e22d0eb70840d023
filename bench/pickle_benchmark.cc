// What a pickle costs beside buffers written by hand: 1000 ints written and
// read back, and 100 strings of 64 bytes written and read back.
//
// The ints are set beside a bounds-checked std::vector buffer and beside a
// buffer whose checks and growth are written inline; the strings beside a
// hand-written length-prefixed buffer and beside bare memcpy calls of the
// same bytes. Each writer knows how much it will write and says so first
// (the pickle through Reserve, the vector through reserve, the memcpy
// buffer by its size); the "growing" variants start from nothing and grow
// as they go, as a writer that cannot tell does.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/pickle/pickle.h"
#include "bench/bench_report.h"
#include "benchmark/benchmark.h"

namespace {

constexpr int kInts = 1000;
constexpr int kStrings = 100;
constexpr size_t kStringLength = 64;
const std::string kString(kStringLength, 'k');

// 1000 ints.

void PickleInts(benchmark::State& state) {
  const bool reserve = state.range(0) != 0;
  for (auto _ : state) {
    base::Pickle pickle;
    if (reserve)
      pickle.Reserve(kInts * sizeof(int));
    for (int i = 0; i < kInts; ++i)
      pickle.WriteInt(i);
    void* iter = nullptr;
    int sum = 0;
    for (int i = 0, value = 0; i < kInts && pickle.ReadInt(&iter, &value); ++i)
      sum += value;
    benchmark::DoNotOptimize(sum);
  }
}

// A byte vector that appends through the vector's own growth and reads
// through a cursor checked against its size.
class VectorBuffer {
 public:
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }
  bool WriteInt(int value) {
    const char* const from = reinterpret_cast<const char*>(&value);
    bytes_.insert(bytes_.end(), from, from + sizeof(value));
    return true;
  }
  bool ReadInt(size_t* cursor, int* value) const {
    if (*cursor > bytes_.size() || bytes_.size() - *cursor < sizeof(*value))
      return false;
    memcpy(value, bytes_.data() + *cursor, sizeof(*value));
    *cursor += sizeof(*value);
    return true;
  }

 private:
  std::vector<char> bytes_;
};

void VectorInts(benchmark::State& state) {
  const bool reserve = state.range(0) != 0;
  for (auto _ : state) {
    VectorBuffer buffer;
    if (reserve)
      buffer.Reserve(kInts * sizeof(int));
    for (int i = 0; i < kInts; ++i)
      buffer.WriteInt(i);
    size_t cursor = 0;
    int sum = 0;
    for (int i = 0, value = 0; i < kInts && buffer.ReadInt(&cursor, &value);
         ++i) {
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The checks and the doubling growth written out inline over a raw buffer.
void InlineInts(benchmark::State& state) {
  const bool reserve = state.range(0) != 0;
  for (auto _ : state) {
    size_t capacity = reserve ? kInts * sizeof(int) : 64;
    char* buffer = static_cast<char*>(malloc(capacity));
    size_t size = 0;
    for (int i = 0; i < kInts; ++i) {
      if (capacity - size < sizeof(i)) {
        capacity *= 2;
        buffer = static_cast<char*>(realloc(buffer, capacity));
      }
      memcpy(buffer + size, &i, sizeof(i));
      size += sizeof(i);
    }
    int sum = 0;
    for (size_t cursor = 0; cursor <= size && size - cursor >= sizeof(int);
         cursor += sizeof(int)) {
      int value;
      memcpy(&value, buffer + cursor, sizeof(value));
      sum += value;
    }
    free(buffer);
    benchmark::DoNotOptimize(sum);
  }
}

// 100 strings of 64 bytes.

void PickleStrings(benchmark::State& state) {
  const bool reserve = state.range(0) != 0;
  for (auto _ : state) {
    base::Pickle pickle;
    if (reserve)
      pickle.Reserve(kStrings * (sizeof(int) + kStringLength));
    for (int i = 0; i < kStrings; ++i)
      pickle.WriteString(kString);
    void* iter = nullptr;
    std::string value;
    size_t total = 0;
    for (int i = 0; i < kStrings && pickle.ReadString(&iter, &value); ++i)
      total += value.size();
    benchmark::DoNotOptimize(total);
  }
}

// A length and the bytes for each string, checked on the way in and out.
void LengthPrefixedStrings(benchmark::State& state) {
  constexpr size_t kItem = sizeof(int) + kStringLength;
  for (auto _ : state) {
    std::vector<char> bytes(kStrings * kItem);
    size_t size = 0;
    for (int i = 0; i < kStrings; ++i) {
      const int length = static_cast<int>(kString.size());
      if (bytes.size() - size < sizeof(length) + kString.size())
        break;
      memcpy(&bytes[size], &length, sizeof(length));
      memcpy(&bytes[size + sizeof(length)], kString.data(), kString.size());
      size += sizeof(length) + kString.size();
    }
    std::string value;
    size_t total = 0;
    for (size_t cursor = 0; cursor < size;) {
      int length;
      if (size - cursor < sizeof(length))
        break;
      memcpy(&length, &bytes[cursor], sizeof(length));
      cursor += sizeof(length);
      if (length < 0 || size - cursor < static_cast<size_t>(length))
        break;
      value.assign(&bytes[cursor], static_cast<size_t>(length));
      cursor += static_cast<size_t>(length);
      total += value.size();
    }
    benchmark::DoNotOptimize(total);
  }
}

// The same bytes with bare memcpy calls and no checks.
void MemcpyStrings(benchmark::State& state) {
  constexpr size_t kItem = sizeof(int) + kStringLength;
  for (auto _ : state) {
    std::vector<char> bytes(kStrings * kItem);
    const int length = static_cast<int>(kString.size());
    for (int i = 0; i < kStrings; ++i) {
      memcpy(&bytes[i * kItem], &length, sizeof(length));
      memcpy(&bytes[i * kItem + sizeof(length)], kString.data(), kStringLength);
    }
    std::string value;
    size_t total = 0;
    for (int i = 0; i < kStrings; ++i) {
      int read_length = 0;
      memcpy(&read_length, &bytes[i * kItem], sizeof(read_length));
      value.assign(&bytes[i * kItem + sizeof(read_length)], read_length);
      total += value.size();
    }
    benchmark::DoNotOptimize(total);
  }
}

// Argument 1: the writer reserves first; 0: it grows as it goes.
BENCHMARK(PickleInts)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(VectorInts)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(InlineInts)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(PickleStrings)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(LengthPrefixedStrings)->UseRealTime();
BENCHMARK(MemcpyStrings)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  using bench::Comparison;
  using bench::Figure;
  const double kStringBytes = kStrings * kStringLength;
  const std::vector<Comparison> rows = {
      {"Pickle: 1000 ints written and read", "PickleInts/1/real_time",
       "bounds-checked std::vector buffer", "VectorInts/1/real_time",
       Figure::kNanosecondsEach, kInts, "value<=4,ratio<=1.1"},
      {"Pickle: 1000 ints written and read", "PickleInts/1/real_time",
       "the same checks and growth inline", "InlineInts/1/real_time",
       Figure::kNanosecondsEach, kInts, "-"},
      {"Pickle: 1000 ints, growing from 64 bytes", "PickleInts/0/real_time",
       "std::vector buffer, growing", "VectorInts/0/real_time",
       Figure::kNanosecondsEach, kInts, "-"},
      {"Pickle: 100 strings of 64 bytes", "PickleStrings/1/real_time", "memcpy",
       "MemcpyStrings/real_time", Figure::kGigabytesPerSecond, kStringBytes,
       "ratio<=2.5"},
      {"Pickle: 100 strings of 64 bytes", "PickleStrings/1/real_time",
       "hand-written length-prefixed buffer", "LengthPrefixedStrings/real_time",
       Figure::kGigabytesPerSecond, kStringBytes, "-"},
      {"Pickle: 100 strings, growing from 64 bytes",
       "PickleStrings/0/real_time", "memcpy", "MemcpyStrings/real_time",
       Figure::kGigabytesPerSecond, kStringBytes, "-"},
  };
  return bench::RunAndCompare(argc, argv, rows);
}
