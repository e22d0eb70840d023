#ifndef BASE_CORE_LOGGING_H_
#define BASE_CORE_LOGGING_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

// Messages and checked assertions.
//
// A `LogRecord` collects one message through `stream()` and emits it when it
// goes out of scope: one line, "[" + the selected prefix items + severity +
// ":" + source file name + "(" + line + ")] " + text + CR LF, written to the
// log file (by default "debug.log" beside the executable, opened on the first
// message), to the debugger output when asked, and, from LOG_ERROR up, to
// standard error. Processes that log to the same file share a named mutex,
// so their lines never interleave.
//
// Every checked assertion (`CHECK`, `CHECK_EQ`, ...) is a fatal message whose
// text begins "Check failed: "; all of them are evaluated in every build.
// The fatal path breaks into an attached debugger, or calls the handler
// installed with `SetFatalHandler` and returns, or shows the message
// (`ShowFatalMessage`) and raises a breakpoint exception that ends the
// process.
//
// Any thread may log. The settings below are plain process-wide values: set
// them at start-up, before other threads log. The file, the locks that
// guard it and the mutex are each created once, on first need, whichever
// thread gets there first.

namespace base {

using LogLevel = int;
inline constexpr LogLevel LOG_INFO = 0;
inline constexpr LogLevel LOG_WARNING = 1;
inline constexpr LogLevel LOG_ERROR = 2;
inline constexpr LogLevel LOG_ERROR_REPORT = 3;
inline constexpr LogLevel LOG_FATAL = 4;

enum LogTarget {
  LOG_TO_NOWHERE = 0,
  LOG_TO_FILE = 1,
  LOG_TO_DEBUGGER = 2,
  LOG_TO_FILE_AND_DEBUGGER = 3,
};

enum LogLockMode {
  // A named mutex shared by every process that logs to the same file.
  LOG_LOCK_SYSTEM_MUTEX = 0,
  // A lock within this process only.
  LOG_LOCK_IN_PROCESS = 1,
};

enum ExistingLogPolicy {
  ERASE_EXISTING_LOG = 0,
  KEEP_EXISTING_LOG = 1,
};

// Receives the whole text of a message, without its line end.
using LogHandlerFunction = void (*)(const std::string& message);

// Closes the current log file and logs to `file_name` from now on (unless
// `target` leaves the file out). With ERASE_EXISTING_LOG the file starts
// empty.
void ConfigureLogging(const wchar_t* file_name,
                      LogTarget target,
                      LogLockMode lock_mode,
                      ExistingLogPolicy existing_log);

// Messages below `level` are dropped without a trace: LOG tests the level
// before it makes a message, so that its operands are not even evaluated.
// Fatal messages are never dropped: a failed check always reports and takes
// the fatal path, whatever the level.
void SetMinimumLogLevel(int level);
int MinimumLogLevel();

namespace logging_internal {
// The minimum level, read inline by LOG. Relaxed: a thread that changes it
// while others log needs no order, only a value that is whole.
extern std::atomic<int> g_min_log_level;
}  // namespace logging_internal

// Whether a message of `severity` is made at all.
inline bool ShouldLog(LogLevel severity) {
  return severity >= logging_internal::g_min_log_level.load(
                         std::memory_order_relaxed) ||
         severity >= LOG_FATAL;
}

// Drops INFO and WARNING messages whose text does not begin with `prefix`
// (a copy is kept); null shows every message again.
void SetLogPrefixFilter(const char* prefix);

// Which optional items the line prefix carries. By default only the time
// stamp.
void SelectLogPrefixItems(bool process_id,
                          bool thread_id,
                          bool time_stamp,
                          bool tick_count);

// Installs `handler` (or removes it, given null) for fatal messages: with a
// handler installed a failed check reports to it and the program goes on.
void SetFatalHandler(LogHandlerFunction handler);
// Installs the handler of LOG_ERROR_REPORT messages; without one they are
// shown like fatal messages, and the program goes on.
void SetErrorReportHandler(LogHandlerFunction handler);

// Closes the log file; the next message opens it again.
void ReleaseLogFile();

// Shows `text` to the user: through "debug_message.exe" beside the
// executable when there is one (the text is its whole command line), else in
// a message box. Returns once the report is dismissed.
void ShowFatalMessage(const std::string& text);

// The name of the mutex that guards `log_file`: "Global\" + the path with
// every backslash turned into a slash.
std::wstring LogMutexName(const std::wstring& log_file);

// The values a line prefix may show, gathered when a message is made.
struct LogPrefixValues {
  unsigned long process_id = 0;
  unsigned long thread_id = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  unsigned long tick_count = 0;
};

// The line prefix for a message of `severity` from `file`:`line`, with the
// items selected by SelectLogPrefixItems. Only a backslash separates the
// file name from its folders.
std::string FormatLogPrefix(const LogPrefixValues& values,
                            LogLevel severity,
                            const char* file,
                            int line);
// The same, written to `stream`.
void WriteLogPrefix(std::ostream& stream,
                    const LogPrefixValues& values,
                    LogLevel severity,
                    const char* file,
                    int line);

// Where a message's text goes: the first 256 bytes into the object itself,
// a longer text into a buffer on the heap, so that a line of the usual
// length is composed without allocating. One thread uses it.
class LogStreamBuffer : public std::streambuf {
 public:
  LogStreamBuffer() { setp(inline_, inline_ + sizeof(inline_)); }
  LogStreamBuffer(const LogStreamBuffer&) = delete;
  LogStreamBuffer& operator=(const LogStreamBuffer&) = delete;

  // The text written so far (not terminated).
  const char* data() const { return pbase(); }
  size_t size() const { return static_cast<size_t>(pptr() - pbase()); }
  // Forgets the text, and the heap buffer with it.
  void Clear();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  // Tells the position (tellp), and nothing else.
  pos_type seekoff(off_type offset,
                   std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;

 private:
  // Makes room for `more` bytes after the text.
  void Grow(size_t more);

  char inline_[256];
  std::string heap_;  // The text once it outgrows inline_.
};

// Holds the buffer, so that it exists before the stream that writes to it.
struct LogStreamStorage {
  LogStreamBuffer buffer;
};

// The stream a message is written to: a narrow stream that writes wide
// strings as UTF-8. Its operators are members and return the stream itself,
// so every operand of a chain finds them, from any namespace, also where a
// namespace's own operator<< would hide a global one.
class LogStream : private LogStreamStorage, public std::ostream {
 public:
  LogStream();
  // Out of line, so that the class's tables (a stream has a virtual base)
  // are made once, in logging.cc, rather than in every file that logs: the
  // linker's link-time optimisation for Windows images takes copies of them
  // from two files for two definitions.
  ~LogStream() override;

  // A stream as it was made, from one that a message has used: its text
  // and every format setting (base, width, fill, precision) are reset.
  void Reset();

  // The text written so far.
  std::string str() const { return std::string(data(), size()); }
  const char* data() const { return buffer.data(); }
  size_t size() const { return buffer.size(); }

  LogStream& operator<<(const wchar_t* wide);
  LogStream& operator<<(const std::wstring& wide);
  // Text, and integers in decimal, go straight into the buffer while the
  // stream is as it was made (no width, base or sign asked for, the
  // classic locale); otherwise the stream formats them as usual.
  LogStream& operator<<(const char* text);
  LogStream& operator<<(const std::string& text);
  LogStream& operator<<(int value) { return AppendInteger(value); }
  LogStream& operator<<(unsigned value) { return AppendInteger(value); }
  LogStream& operator<<(long value) { return AppendInteger(value); }
  LogStream& operator<<(unsigned long value) { return AppendInteger(value); }
  LogStream& operator<<(long long value) { return AppendInteger(value); }
  LogStream& operator<<(unsigned long long value) {
    return AppendInteger(value);
  }
  // Manipulators such as std::hex.
  LogStream& operator<<(std::ostream& (*manipulator)(std::ostream&));
  LogStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&));
  template <typename T>
  LogStream& operator<<(const T& value) {
    static_cast<std::ostream&>(*this) << value;
    return *this;
  }

 private:
  // Keeps classic_locale_ current when a locale is imbued.
  static void OnStreamEvent(std::ios_base::event event,
                            std::ios_base& stream,
                            int index);
  bool WritesPlainText() const;
  bool WritesPlainNumbers() const;
  template <typename Integer>
  LogStream& AppendInteger(Integer value);

  bool classic_locale_ = true;
};

// One message: the line prefix is written at construction, the text is
// streamed by the caller, and the destructor emits the line. Saves the
// thread's last-error code and restores it when done, so logging never
// changes what the caller is about to read.
class LogRecord {
 public:
  LogRecord(const char* file, int line);
  LogRecord(const char* file, int line, LogLevel severity);
  // `counter` is ignored: callers that number their messages keep their
  // calls as written, and a log line has no place for the number.
  LogRecord(const char* file, int line, LogLevel severity, int counter);
  // Fatal message of a two-operand check: "Check failed: " + `result`.
  LogRecord(const char* file, int line, const std::string& result);
  LogRecord(const char* file,
            int line,
            LogLevel severity,
            const std::string& result);
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;
  ~LogRecord();

  LogStream& stream() { return *stream_; }

 private:
  void Init(const char* file, int line);
  void Emit();

  LogLevel severity_;
  // Borrowed from the process's spare streams, or made for this record
  // when none is spare, and given back when the line is out: making a
  // stream costs more than composing a line.
  LogStream* stream_;
  size_t message_start_ = 0;  // Length of the line prefix.
  unsigned long last_error_;  // The caller's last-error code.
};

// Turns a stream expression into void, so that a check can sit in the
// second branch of a conditional expression.
struct LogVoidify {
  void operator&(std::ostream&) const {}
};

// The outcome of a two-operand check: holds the failure text, if any.
class CheckOpResult {
 public:
  CheckOpResult() = default;
  explicit CheckOpResult(std::string message)
      : message_(std::make_unique<std::string>(std::move(message))) {}
  bool failed() const { return message_ != nullptr; }
  const std::string& message() const { return *message_; }
  void Clear() { message_.reset(); }

 private:
  std::unique_ptr<std::string> message_;
};

template <typename A, typename B>
std::string FormatCheckOp(const A& a, const B& b, const char* expression) {
  LogStream text;
  text << expression << " (" << a << " vs. " << b << ")";
  return text.str();
}

// Checks compare operands as written ("owning_thread_id_ != 0" keeps its
// text), so mixed signedness is the caller's call, not a warning here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#define KELVO_DEFINE_CHECK_OP(name, op)                     \
  template <typename A, typename B>                         \
  CheckOpResult Check##name##Impl(const A& a, const B& b,   \
                                  const char* expression) { \
    if (a op b)                                             \
      return CheckOpResult();                               \
    return CheckOpResult(FormatCheckOp(a, b, expression));  \
  }
KELVO_DEFINE_CHECK_OP(EQ, ==)
KELVO_DEFINE_CHECK_OP(NE, !=)
#undef KELVO_DEFINE_CHECK_OP
#pragma GCC diagnostic pop

}  // namespace base

// The level is tested before the message is made: below it, LOG costs a
// comparison and its streamed operands are not evaluated.
#define LOG(severity)                                                     \
  !::base::ShouldLog(::base::LOG_##severity)                              \
      ? (void)0                                                           \
      : ::base::LogVoidify() &                                            \
            ::base::LogRecord(__FILE__, __LINE__, ::base::LOG_##severity) \
                .stream()

#define CHECK(condition)                                                      \
  (condition)                                                                 \
      ? (void)0                                                               \
      : ::base::LogVoidify() &                                                \
            ::base::LogRecord(__FILE__, __LINE__, ::base::LOG_FATAL).stream() \
                << "Check failed: " #condition ". "

// For checks that must not go on when a fatal handler lets the program
// continue: reports exactly what CHECK(condition) would, with any further
// arguments streamed after it ("text" << value), and then returns `value`
// (left empty in a function returning void) from the enclosing function.
#define CHECK_OR_RETURN(condition, value, ...)                            \
  do {                                                                    \
    if (!(condition)) {                                                   \
      ::base::LogRecord(__FILE__, __LINE__, ::base::LOG_FATAL).stream()   \
          << "Check failed: " #condition ". " __VA_OPT__(<< __VA_ARGS__); \
      return value;                                                       \
    }                                                                     \
  } while (false)

// The loop body runs at most once: Clear() ends it after the message.
#define KELVO_CHECK_OP(name, op, a, b)                             \
  for (::base::CheckOpResult kelvo_check_result =                  \
           ::base::Check##name##Impl((a), (b), #a " " #op " " #b); \
       kelvo_check_result.failed(); kelvo_check_result.Clear())    \
  ::base::LogRecord(__FILE__, __LINE__, kelvo_check_result.message()).stream()

#define CHECK_EQ(a, b) KELVO_CHECK_OP(EQ, ==, a, b)
#define CHECK_NE(a, b) KELVO_CHECK_OP(NE, !=, a, b)

// CHECK_EQ for checks that must not go on when a fatal handler lets the
// program continue: reports exactly what CHECK_EQ(a, b) would, with any
// further arguments streamed after it, and then returns `value` (left
// empty in a function returning void) from the enclosing function.
#define CHECK_EQ_OR_RETURN(a, b, value, ...)                              \
  do {                                                                    \
    const ::base::CheckOpResult kelvo_check_result =                      \
        ::base::CheckEQImpl((a), (b), #a " == " #b);                      \
    if (kelvo_check_result.failed()) {                                    \
      ::base::LogRecord(__FILE__, __LINE__, kelvo_check_result.message()) \
          .stream() __VA_OPT__(<< __VA_ARGS__);                           \
      return value;                                                       \
    }                                                                     \
  } while (false)

// Debug checks are checked in every build, exactly like their CHECK forms.
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)

#define NOTREACHED() CHECK(false)

#endif  // BASE_CORE_LOGGING_H_
