/*
 * Reads and judges a minidump by bounds-checked offsets: ReadDumpDirectory checks the header and
 * every directory entry against the file, ReadReportFieldsStream turns one stream into name/value
 * texts, and CheckDumpReport runs both and then demands "prod" and "ver" fields. Each function
 * builds its result in a local vector and swaps it into the caller's only on success, so an output
 * is left cleared on any failure.
 */
#include "crash_handler/dump_reader.h"

#include <cstring>

#include "crash_handler/dump_streams.h"

namespace crash_handler {
namespace {

// The caller must have checked that four bytes lie at `offset`; memcpy avoids any alignment
// requirement on `data`.
uint32_t Read32(const char* data, size_t offset) {
  uint32_t value;
  memcpy(&value, data + offset, sizeof(value));
  return value;
}

// Comparing `offset` first keeps `total - offset` from wrapping, so a huge offset or size fails
// instead of overflowing.
bool Fits(size_t total, uint64_t offset, uint64_t size) {
  return offset <= total && size <= total - offset;
}

// The UTF-16 text of `units` units at `data`, up to its terminator.
std::wstring ReadText(const char* data, size_t units) {
  // At most `units` units are read, stopping at the first zero unit, so an unterminated field
  // still ends within its slot.
  std::wstring text;
  for (size_t i = 0; i < units; ++i) {
    uint16_t unit;
    memcpy(&unit, data + 2 * i, sizeof(unit));
    if (unit == 0)
      break;
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

// The first field of that name wins; nullptr when there is none.
const std::wstring* FieldValue(const std::vector<ReportFieldText>& fields,
                               const wchar_t* name) {
  for (const ReportFieldText& field : fields) {
    if (field.name == name)
      return &field.value;
  }
  return nullptr;
}

}  // namespace

bool ReadDumpDirectory(const std::string& bytes,
                       std::vector<DumpStreamEntry>* entries) {
  entries->clear();
  const char* const data = bytes.data();
  if (!Fits(bytes.size(), 0, kMinidumpHeaderSize) ||
      Read32(data, 0) != kMinidumpSignature) {
    return false;
  }
  // The stream count is at header offset 8 and the directory's offset at 12.
  const uint32_t count = Read32(data, 8);
  const uint32_t directory = Read32(data, 12);
  // The product is taken in 64 bits so a count near 2^32 cannot wrap; e.g. count 2 at offset 32
  // needs 24 bytes from byte 32.
  if (!Fits(bytes.size(), directory,
            uint64_t{count} * kMinidumpDirectoryEntrySize)) {
    return false;
  }
  std::vector<DumpStreamEntry> read;
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = directory + size_t{i} * kMinidumpDirectoryEntrySize;
    // On disk an entry holds type, size, offset, while DumpStreamEntry orders them type, offset,
    // size, hence +8 before +4.
    const DumpStreamEntry stream = {
        Read32(data, entry), Read32(data, entry + 8), Read32(data, entry + 4)};
    if (!Fits(bytes.size(), stream.offset, stream.size))
      return false;
    read.push_back(stream);
  }
  entries->swap(read);
  return true;
}

bool ReadReportFieldsStream(const char* data,
                            size_t size,
                            std::vector<ReportFieldText>* fields) {
  fields->clear();
  if (size < sizeof(ReportFieldsStreamHeader))
    return false;
  const uint32_t count = Read32(data, 0);
  const uint32_t field_size = Read32(data, 4);
  // The handler writes at most kMaxReportFields; more is not its stream.
  if (field_size != sizeof(ReportField) || count > kMaxReportFields ||
      size != sizeof(ReportFieldsStreamHeader) +
                  uint64_t{count} * sizeof(ReportField)) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const char* const field =
        data + sizeof(ReportFieldsStreamHeader) + size_t{i} * field_size;
    fields->push_back(
        {ReadText(field, ReportField::kTextUnits),
         ReadText(field + sizeof(ReportField::name), ReportField::kTextUnits)});
  }
  return true;
}

DumpVerdict CheckDumpReport(const std::string& bytes,
                            const std::wstring& product,
                            std::vector<ReportFieldText>* fields) {
  fields->clear();
  // Only the signature is checked here, so "MDMP" alone counts as a damaged minidump, not as no
  // minidump.
  if (bytes.size() < sizeof(uint32_t) ||
      Read32(bytes.data(), 0) != kMinidumpSignature) {
    return DumpVerdict::kNotMinidump;
  }
  std::vector<DumpStreamEntry> streams;
  if (!ReadDumpDirectory(bytes, &streams))
    return DumpVerdict::kBadDirectory;
  std::vector<ReportFieldText> read;
  for (const DumpStreamEntry& stream : streams) {
    if (stream.type != kReportFieldsStream)
      continue;
    if (!ReadReportFieldsStream(bytes.data() + stream.offset, stream.size,
                                &read)) {
      return DumpVerdict::kNoReportFields;
    }
    // Only the first report-fields stream is read; with none, `read` stays empty and the field
    // checks below return kNoReportFields.
    break;
  }
  const std::wstring* const read_product = FieldValue(read, L"prod");
  if (!read_product || !FieldValue(read, L"ver"))
    return DumpVerdict::kNoReportFields;
  if (*read_product != product)
    return DumpVerdict::kOtherProduct;
  fields->swap(read);
  return DumpVerdict::kReport;
}

const char* DescribeDumpVerdict(DumpVerdict verdict) {
  switch (verdict) {
    case DumpVerdict::kReport:
      return "a crash report";
    case DumpVerdict::kNotMinidump:
      return "not a minidump";
    case DumpVerdict::kBadDirectory:
      return "a damaged minidump: its directory lies beyond the file";
    case DumpVerdict::kNoReportFields:
      return "a minidump without report fields";
    case DumpVerdict::kOtherProduct:
      return "another product's minidump";
  }
  // Reached only for a value outside the enum's named ones.
  return "unknown";
}

}  // namespace crash_handler
