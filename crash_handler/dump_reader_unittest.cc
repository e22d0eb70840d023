/*
 * One table-driven test passes real, truncated, damaged and foreign dumps, built with
 * MakeMinidump, through CheckDumpReport and expects each verdict. It also expects a kReport to
 * hand back exactly kFields and every other verdict to leave the output empty.
 */
#include "crash_handler/dump_reader.h"

#include <string>
#include <vector>

#include "crash_handler/dump_streams.h"
#include "gtest/gtest.h"
#include "test_support/report_dump.h"

namespace crash_handler {
namespace {

using test_support::MakeMinidump;

std::string FieldsStream(const std::vector<ReportFieldText>& fields) {
  return test_support::ReportFieldsStream(fields);
}

const std::vector<ReportFieldText> kFields = {{L"ver", L"1.2.3.4-devel"},
                                              {L"prod", L"Orvane"},
                                              {L"plat", L"Win32"},
                                              {L"ptype", L"browser"}};

TEST(DumpReaderTest, TellsReportsFromEverythingElse) {
  const std::string report =
      MakeMinidump({{3, std::string(52, 't')},
                    {kReportFieldsStream, FieldsStream(kFields)}});
  std::string beyond_file = report;
  // The report-fields stream is the last one, so dropping one byte cuts it past the file's end.
  beyond_file.resize(report.size() - 1);
  std::string directory_beyond_file = report;
  // Raising the count's low byte to 127 makes the directory need 127 × 12 bytes, far more than the
  // file holds.
  directory_beyond_file[8] = '\x7f';  // Stream count.
  std::string bad_field_size = FieldsStream(kFields);
  // The field size is little-endian at stream offset 4, so byte 5 is its second byte.
  bad_field_size[5] = 2;  // A field size of 512.
  std::vector<ReportFieldText> too_many = kFields;
  // One field more than kMaxReportFields, although the size and count still agree.
  too_many.resize(kMaxReportFields + 1, {L"extra", L"x"});
  struct Case {
    const char* what;
    std::string bytes;
    DumpVerdict verdict;
  };
  const Case kCases[] = {
      {"report", report, DumpVerdict::kReport},
      {"empty", "", DumpVerdict::kNotMinidump},
      {"text", "MZ this is a program", DumpVerdict::kNotMinidump},
      {"signature only", "MDMP", DumpVerdict::kBadDirectory},
      {"header cut", report.substr(0, 20), DumpVerdict::kBadDirectory},
      {"last stream cut", beyond_file, DumpVerdict::kBadDirectory},
      {"directory beyond the file", directory_beyond_file,
       DumpVerdict::kBadDirectory},
      {"no fields stream", MakeMinidump({{3, "threads"}}),
       DumpVerdict::kNoReportFields},
      {"field size wrong",
       MakeMinidump({{kReportFieldsStream, bad_field_size}}),
       DumpVerdict::kNoReportFields},
      {"more fields than the handler writes",
       MakeMinidump({{kReportFieldsStream, FieldsStream(too_many)}}),
       DumpVerdict::kNoReportFields},
      {"no product field",
       MakeMinidump({{kReportFieldsStream, FieldsStream({{L"ver", L"1"}})}}),
       DumpVerdict::kNoReportFields},
      {"no version field",
       MakeMinidump(
           {{kReportFieldsStream, FieldsStream({{L"prod", L"Orvane"}})}}),
       DumpVerdict::kNoReportFields},
      {"another product",
       MakeMinidump({{kReportFieldsStream,
                      FieldsStream({{L"ver", L"1"}, {L"prod", L"Orvane2"}})}}),
       DumpVerdict::kOtherProduct},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A stale entry shows that CheckDumpReport clears `fields` even when it rejects the dump.
    std::vector<ReportFieldText> fields = {{L"stale", L"x"}};
    EXPECT_EQ(c.verdict, CheckDumpReport(c.bytes, L"Orvane", &fields));
    if (c.verdict == DumpVerdict::kReport) {
      EXPECT_EQ(kFields, fields);
    } else {
      EXPECT_TRUE(fields.empty());
    }
  }
}

}  // namespace
}  // namespace crash_handler
