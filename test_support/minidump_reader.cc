/*
 * Reads a minidump file whole, lists its streams through crash_handler's directory reader and
 * copies out each stream's bytes. The tests' questions are then answered by finding the first
 * stream of a type and reading fixed offsets in it. Every read is checked with Fits first. Module
 * names are read from the whole file, because their offsets point outside the module stream.
 */
#include "test_support/minidump_reader.h"

#include <cstring>

#include "crash_handler/dump_reader.h"
#include "crash_handler/dump_streams.h"
#include "test_support/test_files.h"

namespace test_support {
namespace {

// The file format's own constants and layouts.
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kExceptionStream = 6;
// A count, then entries of these sizes; a thread entry starts with its id,
// a module entry has the offset of its name at kModuleNameOffset. A name is
// its length in bytes, then UTF-16 units.
constexpr size_t kThreadEntrySize = 48;
constexpr size_t kModuleEntrySize = 108;
constexpr size_t kModuleNameOffset = 20;
// Thread id, alignment, then the exception record: code, flags, record
// address, address.
constexpr size_t kExceptionCodeOffset = 8;
constexpr size_t kExceptionAddressOffset = 24;

// memcpy allows unaligned offsets; the value is in this machine's byte order.
uint32_t Read32(const std::string& bytes, size_t offset) {
  uint32_t value;
  memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

uint64_t Read64(const std::string& bytes, size_t offset) {
  uint64_t value;
  memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

bool Fits(const std::string& bytes, uint64_t offset, uint64_t size) {
  // Compares size with what is left rather than adding offset and size, so no sum can overflow:
  // with 10 bytes, offset 8 and size 4 give 4 <= 2, false.
  return offset <= bytes.size() && size <= bytes.size() - offset;
}

}  // namespace

bool MinidumpFile::Read(const std::wstring& path) {
  streams_.clear();
  bytes_ = ReadTextFile(path);
  std::vector<crash_handler::DumpStreamEntry> entries;
  if (!crash_handler::ReadDumpDirectory(bytes_, &entries))
    return false;
  // A stream's bytes are copied, so each Stream holds its own string.
  for (const crash_handler::DumpStreamEntry& entry : entries)
    streams_.push_back({entry.type, bytes_.substr(entry.offset, entry.size)});
  return true;
}

const MinidumpFile::Stream* MinidumpFile::FindStream(uint32_t type) const {
  for (const Stream& stream : streams_) {
    if (stream.type == type)
      return &stream;
  }
  return nullptr;
}

bool MinidumpFile::GetException(Exception* exception) const {
  const Stream* stream = FindStream(kExceptionStream);
  // The record ends with the 8-byte address at offset 24, so 32 bytes are needed.
  if (!stream || !Fits(stream->bytes, 0, kExceptionAddressOffset + 8))
    return false;
  exception->thread_id = Read32(stream->bytes, 0);
  exception->code = Read32(stream->bytes, kExceptionCodeOffset);
  exception->address = Read64(stream->bytes, kExceptionAddressOffset);
  return true;
}

std::vector<uint32_t> MinidumpFile::ThreadIds() const {
  std::vector<uint32_t> ids;
  const Stream* stream = FindStream(kThreadListStream);
  if (!stream || !Fits(stream->bytes, 0, 4))
    return ids;
  const uint32_t count = Read32(stream->bytes, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // A count larger than the stream stops at the last whole entry; entry i starts at 4 + 48 * i,
    // so i = 2 is at 100.
    const size_t entry = 4 + i * kThreadEntrySize;
    if (!Fits(stream->bytes, entry, kThreadEntrySize))
      break;
    ids.push_back(Read32(stream->bytes, entry));
  }
  return ids;
}

std::vector<std::wstring> MinidumpFile::ModuleNames() const {
  std::vector<std::wstring> names;
  const Stream* stream = FindStream(kModuleListStream);
  if (!stream || !Fits(stream->bytes, 0, 4))
    return names;
  const uint32_t count = Read32(stream->bytes, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = 4 + i * kModuleEntrySize;
    if (!Fits(stream->bytes, entry, kModuleEntrySize))
      break;
    const uint32_t name = Read32(stream->bytes, entry + kModuleNameOffset);
    if (!Fits(bytes_, name, 4))
      break;
    const uint32_t length = Read32(bytes_, name);
    // The sum is taken in 64 bits, so a name offset near 4 GiB cannot wrap.
    if (!Fits(bytes_, uint64_t{name} + 4, length))
      break;
    // The length is in bytes, so 14 gives 7 UTF-16 units; an odd last byte is dropped.
    std::wstring path(length / 2, L'\0');
    if (!path.empty())
      memcpy(&path[0], bytes_.data() + name + 4, path.size() * 2);
    std::wstring file = path.substr(path.find_last_of(L"\\/") + 1);
    // Only ASCII capitals are lowered: "C:\Windows\KERNEL32.DLL" gives "kernel32.dll".
    for (wchar_t& c : file) {
      if (c >= L'A' && c <= L'Z')
        c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    names.push_back(file);
  }
  return names;
}

bool MinidumpFile::GetReportFields(std::vector<ReportField>* fields) const {
  // Cleared first, so without the stream the list is empty and the answer is false.
  fields->clear();
  const Stream* stream = FindStream(crash_handler::kReportFieldsStream);
  return stream && crash_handler::ReadReportFieldsStream(
                       stream->bytes.data(), stream->bytes.size(), fields);
}

}  // namespace test_support
