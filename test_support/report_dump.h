#ifndef TEST_SUPPORT_REPORT_DUMP_H_
#define TEST_SUPPORT_REPORT_DUMP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "crash_handler/dump_reader.h"

namespace test_support {

// The bytes of a report-fields stream holding `fields`, as the exception
// handler writes it.
std::string ReportFieldsStream(
    const std::vector<crash_handler::ReportFieldText>& fields);

// One stream of a made-up minidump.
struct DumpStreamBytes {
  uint32_t type;
  std::string bytes;
};

// A small minidump: its header, the directory right after it, then the
// streams in order. Enough for everything that reads the directory and
// our streams; no dump reader would find threads in it.
std::string MakeMinidump(const std::vector<DumpStreamBytes>& streams);

// A made-up dump carrying the report fields of a browser process of
// `product`, and a stream of `padding` bytes that makes it that much
// larger.
std::string MakeReportDump(const std::wstring& product, size_t padding = 0);

}  // namespace test_support

#endif  // TEST_SUPPORT_REPORT_DUMP_H_
