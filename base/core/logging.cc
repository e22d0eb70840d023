#include "base/core/logging.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <locale>

#include "base/core/codepage_conversions.h"
#include "base/core/debug_util.h"
#include "base/core/fault_safe_writer.h"
#include "base/core/logging_platform.h"

namespace base {
namespace {

const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR",
                                      "ERROR_REPORT", "FATAL"};
// Named objects are limited to this many units, terminator included.
constexpr size_t kMaxObjectNameUnits = 260;
// How much of an over-long mutex name is kept before its hash.
constexpr size_t kMutexNameKeep = 200;

// Settings: plain values, set at start-up before other threads log.
LogTarget g_log_target = LOG_TO_FILE;
const std::string* g_filter_prefix = nullptr;  // Owned; null when unset.
bool g_log_process_id = false;
bool g_log_thread_id = false;
bool g_log_time_stamp = true;
bool g_log_tick_count = false;
LogHandlerFunction g_fatal_handler = nullptr;
LogHandlerFunction g_report_handler = nullptr;

const char* SeverityName(LogLevel severity) {
  if (severity < LOG_INFO || severity > LOG_FATAL)
    return "UNKNOWN";
  return kSeverityNames[severity];
}

// Only "\" separates here: a name written with "/" keeps its folders.
const char* BaseName(const char* file) {
  const char* last_slash = strrchr(file, '\\');
  return last_slash ? last_slash + 1 : file;
}

// `value` in decimal, as a stream writes it. The digits of a value that
// fits in 32 bits are taken with 32-bit arithmetic: on 32-bit x86 each
// 64-bit division is a call into the compiler's library.
char* AppendDecimal(char* out, unsigned long long value) {
  char digits[20];
  int count = 0;
  for (; value > UINT32_MAX; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  uint32_t low = static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + low % 10);
    low /= 10;
  } while (low != 0);
  while (count > 0)
    *out++ = digits[--count];
  return out;
}

char* AppendSigned(char* out, long long value) {
  if (value >= 0)
    return AppendDecimal(out, static_cast<unsigned long long>(value));
  *out++ = '-';
  return AppendDecimal(out, 0ull - static_cast<unsigned long long>(value));
}

// `value` as printf's "%02d" writes it: at least two characters, a sign
// counting as one.
char* AppendTwoDigits(char* out, int value) {
  if (value >= 0 && value < 10)
    *out++ = '0';
  return AppendSigned(out, value);
}

bool IncludesFile(LogTarget target) {
  return target == LOG_TO_FILE || target == LOG_TO_FILE_AND_DEBUGGER;
}

bool IncludesDebugger(LogTarget target) {
  return target == LOG_TO_DEBUGGER || target == LOG_TO_FILE_AND_DEBUGGER;
}

void RunFatalPath(const std::string& text) {
  if (IsDebuggerAttached()) {
    TrapToDebugger();
    return;
  }
  if (g_fatal_handler) {
    g_fatal_handler(text);
    return;
  }
  ShowFatalMessage(text);
  TrapToDebugger();
}

// Streams kept for the next records, so that a line does not pay for
// making one (a stream reads its locale's facets when it is made). A slot
// holds a stream or null; taking and giving back exchange whole pointers,
// so no two records ever hold one stream. Never freed, so that records made
// while the process ends still find them.
constexpr int kSpareStreams = 4;
std::atomic<LogStream*> g_spare_streams[kSpareStreams];

LogStream* TakeStream() {
  for (std::atomic<LogStream*>& slot : g_spare_streams) {
    if (!slot.load(std::memory_order_relaxed))
      continue;
    if (LogStream* const stream = slot.exchange(nullptr))
      return stream;
  }
  return new LogStream;
}

void GiveBackStream(LogStream* stream) {
  stream->Reset();
  for (std::atomic<LogStream*>& slot : g_spare_streams) {
    LogStream* empty = nullptr;
    if (slot.compare_exchange_strong(empty, stream))
      return;
  }
  delete stream;
}

void ReportError(const std::string& text) {
  if (g_report_handler)
    g_report_handler(text);
  else
    ShowFatalMessage(text);
}

}  // namespace

namespace logging_internal {
std::atomic<int> g_min_log_level{LOG_INFO};
}  // namespace logging_internal

using logging_internal::g_min_log_level;

void ConfigureLogging(const wchar_t* file_name,
                      LogTarget target,
                      LogLockMode lock_mode,
                      ExistingLogPolicy existing_log) {
  g_log_target = target;
  if (IncludesFile(target))
    ConfigureLogFile(file_name, lock_mode, existing_log);
  else
    ReleaseLogFile();
}

void SetMinimumLogLevel(int level) {
  g_min_log_level.store(level, std::memory_order_relaxed);
}

int MinimumLogLevel() {
  return g_min_log_level.load(std::memory_order_relaxed);
}

void SetLogPrefixFilter(const char* prefix) {
  delete g_filter_prefix;
  g_filter_prefix = prefix ? new std::string(prefix) : nullptr;
}

void SelectLogPrefixItems(bool process_id,
                          bool thread_id,
                          bool time_stamp,
                          bool tick_count) {
  g_log_process_id = process_id;
  g_log_thread_id = thread_id;
  g_log_time_stamp = time_stamp;
  g_log_tick_count = tick_count;
}

void SetFatalHandler(LogHandlerFunction handler) {
  g_fatal_handler = handler;
}

void SetErrorReportHandler(LogHandlerFunction handler) {
  g_report_handler = handler;
}

std::wstring LogMutexName(const std::wstring& log_file) {
  std::wstring safe_name = log_file;
  for (wchar_t& c : safe_name) {
    if (c == L'\\')
      c = L'/';
  }
  std::wstring name = L"Global\\" + safe_name;
  if (name.size() < kMaxObjectNameUnits)
    return name;
  // Object names have a length limit. A longer name keeps
  // its start and ends in a hash of the whole path, so that every process
  // that logs to this file still finds the same mutex.
  uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a.
  for (const wchar_t c : safe_name) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t suffix[20];
  swprintf(suffix, 20, L"#%016llx", static_cast<unsigned long long>(hash));
  name.resize(kMutexNameKeep);
  return name + suffix;
}

std::string FormatLogPrefix(const LogPrefixValues& values,
                            LogLevel severity,
                            const char* file,
                            int line) {
  std::ostringstream prefix;
  WriteLogPrefix(prefix, values, severity, file, line);
  return prefix.str();
}

// The prefix is composed by hand and handed to the stream in one piece
// (two when the file name is long): each insertion into a stream costs
// more than the digits it writes.
void WriteLogPrefix(std::ostream& prefix,
                    const LogPrefixValues& values,
                    LogLevel severity,
                    const char* file,
                    int line) {
  // Room for every item at its widest (three 20-digit numbers, five 11-
  // character fields of the time stamp, the severity and the separators:
  // 134 bytes), a file name of up to kInlineName bytes and the line number.
  constexpr size_t kInlineName = 128;
  char head[160 + kInlineName];
  char* end = head;
  *end++ = '[';
  if (g_log_process_id) {
    end = AppendDecimal(end, values.process_id);
    *end++ = ':';
  }
  if (g_log_thread_id) {
    end = AppendDecimal(end, values.thread_id);
    *end++ = ':';
  }
  if (g_log_time_stamp) {
    end = AppendTwoDigits(end, values.month);
    end = AppendTwoDigits(end, values.day);
    *end++ = '/';
    end = AppendTwoDigits(end, values.hour);
    end = AppendTwoDigits(end, values.minute);
    end = AppendTwoDigits(end, values.second);
    *end++ = ':';
  }
  if (g_log_tick_count) {
    end = AppendDecimal(end, values.tick_count);
    *end++ = ':';
  }
  const char* const severity_name = SeverityName(severity);
  const size_t severity_length = strlen(severity_name);
  memcpy(end, severity_name, severity_length);
  end += severity_length;
  *end++ = ':';

  const char* const base_name = BaseName(file);
  const size_t name_length = strlen(base_name);
  if (name_length <= kInlineName) {
    memcpy(end, base_name, name_length);
    end += name_length;
  } else {
    prefix.write(head, end - head);
    prefix.write(base_name, static_cast<std::streamsize>(name_length));
    end = head;
  }
  *end++ = '(';
  end = AppendSigned(end, line);
  memcpy(end, ")] ", 3);
  end += 3;
  prefix.write(head, end - head);
}

LogRecord::LogRecord(const char* file, int line)
    : LogRecord(file, line, LOG_INFO) {}

LogRecord::LogRecord(const char* file, int line, LogLevel severity)
    : severity_(severity),
      stream_(TakeStream()),
      last_error_(SaveLastErrorCode()) {
  Init(file, line);
}

LogRecord::LogRecord(const char* file,
                     int line,
                     LogLevel severity,
                     int /*counter*/)
    : LogRecord(file, line, severity) {}

LogRecord::LogRecord(const char* file, int line, const std::string& result)
    : LogRecord(file, line, LOG_FATAL, result) {}

LogRecord::LogRecord(const char* file,
                     int line,
                     LogLevel severity,
                     const std::string& result)
    : severity_(severity),
      stream_(TakeStream()),
      last_error_(SaveLastErrorCode()) {
  Init(file, line);
  *stream_ << "Check failed: " << result;
}

void LogRecord::Init(const char* file, int line) {
  WriteLogPrefix(*stream_, CurrentLogPrefixValues(), severity_, file, line);
  message_start_ = stream_->size();
}

LogRecord::~LogRecord() {
  Emit();
  GiveBackStream(stream_);
  RestoreLastErrorCode(last_error_);
}

void LogRecord::Emit() {
  if (!ShouldLog(severity_))
    return;
  // The line is written from the stream's own buffer, with its end.
  const size_t text_length = stream_->size();
  stream_->rdbuf()->sputn("\r\n", 2);
  const char* const line = stream_->data();
  const size_t line_length = stream_->size();
  if (g_filter_prefix && severity_ <= LOG_WARNING &&
      (text_length - message_start_ < g_filter_prefix->size() ||
       g_filter_prefix->compare(0, std::string::npos, line + message_start_,
                                g_filter_prefix->size()) != 0)) {
    return;
  }
  if (IncludesDebugger(g_log_target))
    WriteToDebuggerOutput(std::string(line, line_length));
  // A GUI process without standard error writes nothing there.
  if (severity_ >= LOG_ERROR)
    WriteToStandardError(line, line_length);
  if (IncludesFile(g_log_target))
    WriteToLogFile(line, line_length);
  if (severity_ == LOG_FATAL)
    RunFatalPath(std::string(line, text_length));
  else if (severity_ == LOG_ERROR_REPORT)
    ReportError(std::string(line, text_length));
}

LogStreamBuffer::int_type LogStreamBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  Grow(1);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize LogStreamBuffer::xsputn(const char* text,
                                        std::streamsize count) {
  if (count <= 0)
    return 0;
  const size_t length = static_cast<size_t>(count);
  if (static_cast<size_t>(epptr() - pptr()) < length)
    Grow(length);
  memcpy(pptr(), text, length);
  // pbump takes an int: a text this long arrives in pieces.
  for (size_t done = 0; done < length;) {
    const size_t step = std::min<size_t>(length - done, INT_MAX);
    pbump(static_cast<int>(step));
    done += step;
  }
  return count;
}

LogStreamBuffer::pos_type LogStreamBuffer::seekoff(
    off_type offset,
    std::ios_base::seekdir direction,
    std::ios_base::openmode which) {
  if (offset != 0 || direction != std::ios_base::cur ||
      !(which & std::ios_base::out)) {
    return pos_type(off_type(-1));
  }
  return pos_type(static_cast<off_type>(size()));
}

void LogStreamBuffer::Clear() {
  std::string().swap(heap_);
  setp(inline_, inline_ + sizeof(inline_));
}

void LogStreamBuffer::Grow(size_t more) {
  const size_t used = size();
  const size_t capacity = static_cast<size_t>(epptr() - pbase());
  size_t grown = capacity * 2;
  if (grown - used < more)
    grown = used + more;
  if (pbase() == inline_) {
    heap_.resize(grown);
    memcpy(&heap_[0], inline_, used);
  } else {
    heap_.resize(grown);
  }
  char* const start = &heap_[0];
  setp(start, start + heap_.size());
  for (size_t done = 0; done < used;) {
    const size_t step = std::min<size_t>(used - done, INT_MAX);
    pbump(static_cast<int>(step));
    done += step;
  }
}

LogStream::LogStream() : std::ostream(&buffer) {
  classic_locale_ = getloc() == std::locale::classic();
  register_callback(&LogStream::OnStreamEvent, 0);
}

LogStream::~LogStream() = default;

// static
void LogStream::OnStreamEvent(std::ios_base::event event,
                              std::ios_base& stream,
                              int /*index*/) {
  if (event != std::ios_base::imbue_event)
    return;
  LogStream* const log_stream = dynamic_cast<LogStream*>(&stream);
  if (log_stream)
    log_stream->classic_locale_ = stream.getloc() == std::locale::classic();
}

bool LogStream::WritesPlainText() const {
  return width() == 0 && good() && !(flags() & std::ios_base::unitbuf);
}

bool LogStream::WritesPlainNumbers() const {
  const std::ios_base::fmtflags base = flags() & std::ios_base::basefield;
  return WritesPlainText() && classic_locale_ &&
         (base == std::ios_base::dec || base == 0) &&
         !(flags() & std::ios_base::showpos);
}

template <typename Integer>
LogStream& LogStream::AppendInteger(Integer value) {
  if (!WritesPlainNumbers()) {
    static_cast<std::ostream&>(*this) << value;
    return *this;
  }
  char digits[24];
  const std::to_chars_result result =
      std::to_chars(digits, digits + sizeof(digits), value);
  buffer.sputn(digits, result.ptr - digits);
  return *this;
}

template LogStream& LogStream::AppendInteger(int);
template LogStream& LogStream::AppendInteger(unsigned);
template LogStream& LogStream::AppendInteger(long);
template LogStream& LogStream::AppendInteger(unsigned long);
template LogStream& LogStream::AppendInteger(long long);
template LogStream& LogStream::AppendInteger(unsigned long long);

LogStream& LogStream::operator<<(const char* text) {
  // A null text is the stream's to refuse, as it does.
  if (!text || !WritesPlainText()) {
    static_cast<std::ostream&>(*this) << text;
    return *this;
  }
  buffer.sputn(text, static_cast<std::streamsize>(strlen(text)));
  return *this;
}

LogStream& LogStream::operator<<(const std::string& text) {
  if (!WritesPlainText()) {
    static_cast<std::ostream&>(*this) << text;
    return *this;
  }
  buffer.sputn(text.data(), static_cast<std::streamsize>(text.size()));
  return *this;
}

void LogStream::Reset() {
  buffer.Clear();
  clear();
  flags(std::ios_base::skipws | std::ios_base::dec);
  width(0);
  precision(6);
  fill(' ');
}

LogStream& LogStream::operator<<(const wchar_t* wide) {
  return *this << (wide ? WideToUtf8(wide) : std::string());
}

LogStream& LogStream::operator<<(const std::wstring& wide) {
  return *this << WideToUtf8(wide);
}

LogStream& LogStream::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
  manipulator(*this);
  return *this;
}

LogStream& LogStream::operator<<(
    std::ios_base& (*manipulator)(std::ios_base&)) {
  manipulator(*this);
  return *this;
}

}  // namespace base
