#ifndef CRASH_HANDLER_DUMP_READER_H_
#define CRASH_HANDLER_DUMP_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads what the exception handler wrote: a minidump's header and stream
// directory, and the report-fields stream of dump_streams.h. The bytes come
// from files that anyone may have put in a folder, so every offset and size
// is checked against them: a truncated or damaged dump reads as invalid,
// never as a crash. Also the check that decides whether a dump may leave
// the machine as this product's crash report. Free functions without
// state; any thread may call them.

namespace crash_handler {

// The minidump format's own signature ("MDMP", little-endian) and the
// sizes of its header and directory entries.
inline constexpr uint32_t kMinidumpSignature = 0x504D444D;
inline constexpr size_t kMinidumpHeaderSize = 32;
inline constexpr size_t kMinidumpDirectoryEntrySize = 12;

// Where one stream lies in the dump's bytes.
struct DumpStreamEntry {
  uint32_t type;
  uint32_t offset;
  uint32_t size;
};

// The stream directory of the dump in `bytes`. False, with `entries`
// cleared, when the bytes do not start with a minidump header or the
// directory or any stream it lists lies beyond them.
bool ReadDumpDirectory(const std::string& bytes,
                       std::vector<DumpStreamEntry>* entries);

// One field of the report-fields stream, as text.
struct ReportFieldText {
  std::wstring name;
  std::wstring value;
  bool operator==(const ReportFieldText& other) const {
    return name == other.name && value == other.value;
  }
};

// The fields of a report-fields stream's `size` bytes at `data`. False,
// with `fields` cleared, when the header's count and field size do not
// agree with the stream's size.
bool ReadReportFieldsStream(const char* data,
                            size_t size,
                            std::vector<ReportFieldText>* fields);

// What a dump is, as a crash report of the product `product`.
enum class DumpVerdict {
  kReport,          // A dump of `product` with its report fields.
  kNotMinidump,     // No minidump header.
  kBadDirectory,    // A directory or a stream that lies beyond the file.
  kNoReportFields,  // No well-formed report-fields stream.
  kOtherProduct,    // Report fields of another product.
};

// Checks the dump in `bytes`; for a kReport, `fields` receives its report
// fields (it is cleared otherwise). A report names its product in the
// field "prod" and carries "ver" too.
DumpVerdict CheckDumpReport(const std::string& bytes,
                            const std::wstring& product,
                            std::vector<ReportFieldText>* fields);

// A few words for a log line: "not a minidump", ...
const char* DescribeDumpVerdict(DumpVerdict verdict);

}  // namespace crash_handler

#endif  // CRASH_HANDLER_DUMP_READER_H_
