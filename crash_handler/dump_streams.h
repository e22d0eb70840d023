#ifndef CRASH_HANDLER_DUMP_STREAMS_H_
#define CRASH_HANDLER_DUMP_STREAMS_H_

#include <cstddef>
#include <cstdint>

// The streams of our own that the exception handler writes into every
// minidump, as byte layouts that dump readers rely on: which threads wrote
// and asked for the dump, what the runtime reported, and the report fields.
// Plain values; any thread.

namespace crash_handler {

// What the runtime reported, written into a dump as the assertion stream.
// The layout is the stream's byte layout.
struct AssertionInfo {
  wchar_t expression[128];  // Zero-terminated, cut to fit.
  wchar_t function[128];
  wchar_t file[128];
  uint32_t line;
  uint32_t type;  // One of AssertionType.
};
static_assert(sizeof(AssertionInfo) == 776, "the assertion stream's layout");

enum AssertionType : uint32_t {
  ASSERTION_INVALID_PARAMETER = 1,
  ASSERTION_PURE_VIRTUAL_CALL = 2,
};

// Which threads a dump came from, written into every dump.
struct HandlerInfo {
  uint32_t validity;  // kHandlerInfoValidity: both thread ids are valid.
  uint32_t dump_thread_id;
  uint32_t requesting_thread_id;
};
static_assert(sizeof(HandlerInfo) == 12, "the handler stream's layout");

inline constexpr uint32_t kHandlerInfoStream = 0x47670001;
inline constexpr uint32_t kAssertionInfoStream = 0x47670002;
inline constexpr uint32_t kReportFieldsStream = 0x47670003;
inline constexpr uint32_t kHandlerInfoValidity = 3;

// One field of a crash report: a name and a value, each zero-terminated in
// 64 UTF-16 units. Texts that do not fit are cut to 63 units; a null text
// is empty. Setting a text fills the rest of its field with zeros, so that
// nothing of an earlier, longer text stays behind. The layout is the byte
// layout of one field in the report-fields stream.
struct ReportField {
  static constexpr size_t kTextUnits = 64;

  void set_name(const wchar_t* text);
  void set_value(const wchar_t* text);

  wchar_t name[kTextUnits];
  wchar_t value[kTextUnits];
};
static_assert(sizeof(ReportField) == 256, "one report field's layout");

// The report fields a handler writes into its dumps: `count` fields at
// `fields`. The owner keeps the fields for the life of every handler given
// the table and may rewrite values at any time; a dump carries the values
// as they stand when it is written.
struct ReportFieldTable {
  const ReportField* fields;
  size_t count;
};

// The report-fields stream (kReportFieldsStream), written into every dump
// of a handler given a table: this header, little-endian, then
// `field_count` ReportFields of `field_size` (256) bytes each. Each name
// and value ends in a zero within its 64 units, whatever the owner wrote.
// At most kMaxReportFields fields are written; a longer table is cut.
struct ReportFieldsStreamHeader {
  uint32_t field_count;
  uint32_t field_size;
};
static_assert(sizeof(ReportFieldsStreamHeader) == 8,
              "the report-fields stream's header layout");
inline constexpr size_t kMaxReportFields = 64;

}  // namespace crash_handler

#endif  // CRASH_HANDLER_DUMP_STREAMS_H_
