// Reads a pickle made over foreign bytes, with every kind of read in the
// order the fuzzer picks, then writes what was read into a new pickle and
// checks that it reads back the same.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/pickle/pickle.h"
#include "fuzz/fuzz_support.h"

namespace {

using base::Pickle;
using fuzz::Require;

enum ReadKind : uint8_t {
  READ_BOOL,
  READ_INT,
  READ_LONG,
  READ_LENGTH,
  READ_SIZE,
  READ_UINT32,
  READ_INT64,
  READ_INTPTR,
  READ_STRING,
  READ_WSTRING,
  READ_STRING16,
  READ_BYTES,
  READ_DATA,
  kReadKinds,
};

// A value read, kept to be written again.
struct Value {
  ReadKind kind;
  int64_t number = 0;
  std::string bytes;
  std::wstring wide;
  base::string16 utf16;
};

bool ReadOne(const Pickle& pickle,
             void** iter,
             ReadKind kind,
             int length,
             Value* value) {
  value->kind = kind;
  switch (kind) {
    case READ_BOOL: {
      bool result;
      if (!pickle.ReadBool(iter, &result))
        return false;
      value->number = result;
      return true;
    }
    case READ_INT:
    case READ_LENGTH: {
      int result = 0;
      const bool read = kind == READ_INT ? pickle.ReadInt(iter, &result)
                                         : pickle.ReadLength(iter, &result);
      value->number = result;
      return read;
    }
    case READ_LONG: {
      long result;
      if (!pickle.ReadLong(iter, &result))
        return false;
      value->number = result;
      return true;
    }
    case READ_SIZE: {
      size_t result;
      if (!pickle.ReadSize(iter, &result))
        return false;
      value->number = static_cast<int64_t>(result);
      return true;
    }
    case READ_UINT32: {
      uint32_t result;
      if (!pickle.ReadUInt32(iter, &result))
        return false;
      value->number = result;
      return true;
    }
    case READ_INT64:
      return pickle.ReadInt64(iter, &value->number);
    case READ_INTPTR: {
      intptr_t result;
      if (!pickle.ReadIntPtr(iter, &result))
        return false;
      value->number = result;
      return true;
    }
    case READ_STRING:
      return pickle.ReadString(iter, &value->bytes);
    case READ_WSTRING:
      return pickle.ReadWString(iter, &value->wide);
    case READ_STRING16:
      return pickle.ReadString16(iter, &value->utf16);
    case READ_BYTES:
    case READ_DATA: {
      const char* data = nullptr;
      int data_length = length;
      const bool read = kind == READ_BYTES
                            ? pickle.ReadBytes(iter, &data, length)
                            : pickle.ReadData(iter, &data, &data_length);
      if (!read)
        return false;
      Require(data >= pickle.data() &&
                  data + data_length <= pickle.data() + pickle.size(),
              "bytes read lie inside the pickle");
      value->bytes.assign(data, static_cast<size_t>(data_length));
      return true;
    }
    case kReadKinds:
      break;
  }
  return false;
}

void WriteOne(const Value& value, Pickle* pickle) {
  switch (value.kind) {
    case READ_BOOL:
      Require(pickle->WriteBool(value.number != 0), "WriteBool");
      return;
    case READ_INT:
    case READ_LENGTH:
    case READ_LONG:
    case READ_INTPTR:
      Require(pickle->WriteInt(static_cast<int>(value.number)), "WriteInt");
      return;
    case READ_SIZE:
    case READ_UINT32:
      Require(pickle->WriteUInt32(static_cast<uint32_t>(value.number)),
              "WriteUInt32");
      return;
    case READ_INT64:
      Require(pickle->WriteInt64(value.number), "WriteInt64");
      return;
    case READ_STRING:
      Require(pickle->WriteString(value.bytes), "WriteString");
      return;
    case READ_BYTES:
      Require(pickle->WriteBytes(value.bytes.data(),
                                 static_cast<int>(value.bytes.size())),
              "WriteBytes");
      return;
    case READ_DATA:
      Require(pickle->WriteData(value.bytes.data(),
                                static_cast<int>(value.bytes.size())),
              "WriteData");
      return;
    case READ_WSTRING:
      Require(pickle->WriteWString(value.wide), "WriteWString");
      return;
    case READ_STRING16:
      Require(pickle->WriteString16(value.utf16), "WriteString16");
      return;
    case kReadKinds:
      return;
  }
}

// The values written by WriteOne, after a first int that starts the cursor
// (a raw-bytes read needs a started one), read back as they were.
void CheckReadBack(const Pickle& pickle, const std::vector<Value>& values) {
  void* iter = nullptr;
  int first;
  Require(pickle.ReadInt(&iter, &first) && first == 1, "the first int");
  for (const Value& expected : values) {
    Value actual;
    const int length = static_cast<int>(expected.bytes.size());
    Require(ReadOne(pickle, &iter, expected.kind, length, &actual),
            "a value written reads back");
    Require(actual.number == expected.number &&
                actual.bytes == expected.bytes &&
                actual.wide == expected.wide && actual.utf16 == expected.utf16,
            "a value reads back the same");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  // The reads come from the end of the input, the pickle's bytes are the
  // rest: the fuzzer changes either without moving the other.
  const size_t reads = provider.ConsumeIntegralInRange<size_t>(0, 32);
  std::vector<std::pair<ReadKind, int>> plan;
  for (size_t i = 0; i < reads; ++i) {
    const auto kind = static_cast<ReadKind>(
        provider.ConsumeIntegralInRange<int>(0, kReadKinds - 1));
    plan.emplace_back(kind, provider.ConsumeIntegralInRange<int>(-4, 64));
  }
  // An exact heap copy, so that a read one byte past the input is caught.
  const std::vector<char> bytes = provider.ConsumeRemainingBytes<char>();
  const Pickle pickle(bytes.data(), static_cast<int>(bytes.size()));
  Require(pickle.size() >= 4 || pickle.size() == 0, "a view's size");

  std::vector<Value> values;
  void* iter = nullptr;
  for (const auto& [kind, length] : plan) {
    Value value;
    if (ReadOne(pickle, &iter, kind, length, &value))
      values.push_back(value);
  }

  // A copy of the view is writable and holds the same bytes.
  Pickle copy(pickle);
  Require(copy.size() == pickle.size() &&
              memcmp(copy.data(), pickle.data(), pickle.size()) == 0,
          "a copy holds the same bytes");
  Require(copy.WriteInt(7), "a copy is writable");

  // What was read, written again, reads back the same.
  Pickle written;
  Require(written.WriteInt(1), "the first int");
  for (const Value& value : values)
    WriteOne(value, &written);
  CheckReadBack(written, values);

  // The bytes as a stream of pickles end to end.
  if (bytes.size() >= sizeof(Pickle::Header)) {
    const char* const end = bytes.data() + bytes.size();
    const char* at = bytes.data();
    while (at && end - at >= static_cast<ptrdiff_t>(sizeof(Pickle::Header))) {
      const char* next = Pickle::LocateEnd(sizeof(Pickle::Header), at, end);
      Require(!next || (next > at && next <= end), "LocateEnd stays inside");
      at = next;
    }
  }
  return 0;
}
