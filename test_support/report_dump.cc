/*
 * Builds minidump bytes in memory for tests. ReportFieldsStream packs name/value pairs into the
 * report-fields layout: a count, a per-field size, then one fixed-size field for each pair.
 * MakeMinidump lays out a header, a directory and the stream bodies, and MakeReportDump combines
 * the two with a padding stream. All words are appended in host byte order.
 */
#include "test_support/report_dump.h"

#include "crash_handler/dump_streams.h"

namespace test_support {
namespace {

// Copies the value's bytes as they sit in memory, so the result has the little-endian layout of
// minidumps only on a little-endian host.
void Append32(std::string* bytes, uint32_t value) {
  bytes->append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The minidump format's version in the header's low half.
constexpr uint32_t kMinidumpVersion = 0xA793;
// A stream type no reader knows: padding.
constexpr uint32_t kPaddingStream = 0x4767FFFF;

}  // namespace

std::string ReportFieldsStream(
    const std::vector<crash_handler::ReportFieldText>& fields) {
  std::string stream;
  Append32(&stream, static_cast<uint32_t>(fields.size()));
  // The second word is the size of one field, so a reader can check count times size against the
  // stream's length.
  Append32(&stream, sizeof(crash_handler::ReportField));
  for (const crash_handler::ReportFieldText& text : fields) {
    crash_handler::ReportField field;
    field.set_name(text.name.c_str());
    field.set_value(text.value.c_str());
    stream.append(reinterpret_cast<const char*>(&field), sizeof(field));
  }
  return stream;
}

std::string MakeMinidump(const std::vector<DumpStreamBytes>& streams) {
  std::string dump;
  Append32(&dump, crash_handler::kMinidumpSignature);
  Append32(&dump, kMinidumpVersion);
  Append32(&dump, static_cast<uint32_t>(streams.size()));
  Append32(&dump, crash_handler::kMinidumpHeaderSize);
  // Only four header words are written: signature, version, stream count and directory offset. The
  // resize zero-fills the rest of the header, and because the directory offset equals the header
  // size, the directory starts right after it.
  dump.resize(crash_handler::kMinidumpHeaderSize, '\0');
  // The first body follows the directory. For example, with a 32-byte header and 12-byte entries,
  // two streams put the first body at 32 + 2 * 12 = 56.
  uint32_t offset = static_cast<uint32_t>(
      crash_handler::kMinidumpHeaderSize +
      streams.size() * crash_handler::kMinidumpDirectoryEntrySize);
  // Each entry holds type, size and offset. Offsets grow by each body's size, so they match the
  // bodies that the next loop appends back to back in the same order.
  for (const DumpStreamBytes& stream : streams) {
    Append32(&dump, stream.type);
    Append32(&dump, static_cast<uint32_t>(stream.bytes.size()));
    Append32(&dump, offset);
    offset += static_cast<uint32_t>(stream.bytes.size());
  }
  for (const DumpStreamBytes& stream : streams)
    dump += stream.bytes;
  return dump;
}

// The padding stream comes first, so it pushes the report-fields stream `padding` bytes further
// into the file.
std::string MakeReportDump(const std::wstring& product, size_t padding) {
  return MakeMinidump({{kPaddingStream, std::string(padding, 'p')},
                       {crash_handler::kReportFieldsStream,
                        ReportFieldsStream({{L"ver", L"1.2.3.4-devel"},
                                            {L"prod", product},
                                            {L"plat", L"Win32"},
                                            {L"ptype", L"browser"}})}});
}

}  // namespace test_support
