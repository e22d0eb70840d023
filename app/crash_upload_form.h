#ifndef APP_CRASH_UPLOAD_FORM_H_
#define APP_CRASH_UPLOAD_FORM_H_

#include <cstdint>
#include <string>
#include <vector>

// The request body that crash collectors take: an HTTP POST of
// "multipart/form-data" carrying the dump as the file part
// "upload_file_minidump", each report field as a text part of its own name,
// the product and version again as "product" and "version", the dump's
// GUID as "guid", and the tail of the log as "attachment_debug.log".
//
// Pure functions over bytes; any thread may call them.

namespace app {

// The dump part's name, and the log attachment's.
inline constexpr char kDumpPartName[] = "upload_file_minidump";
inline constexpr char kLogPartName[] = "attachment_debug.log";
// How much of the end of the log goes with a report.
inline constexpr size_t kLogTailBytes = 64 * 1024;

// One part of a form: a text part when `file_name` is empty, a file part
// otherwise.
struct FormPart {
  std::string name;
  std::string file_name;
  std::string content_type;  // File parts only.
  std::string data;
};

struct UploadForm {
  std::string content_type;  // "multipart/form-data; boundary=..."
  std::string body;
};

// Builds the body of `parts`, in order. The boundary occurs in no part's
// data; `seed` picks the first candidate (any value gives a valid form).
// A name or file name is written as a quoted string in which '"', CR and
// LF are percent-escaped, as browsers do, so no name can end its header.
UploadForm BuildMultipartForm(const std::vector<FormPart>& parts,
                              uint64_t seed);

// What one crash report sends: the report fields (UTF-8 name, value) in
// the dump's order, "product", "version" and "guid", the dump, and the log
// tail when `log_tail` is not empty. "product" and "version" repeat "prod"
// and "ver"; a field whose name is one of the three added names is left
// out, so each name occurs once.
struct ReportUpload {
  std::string dump_name;  // "<guid>[code].dmp"
  std::string guid;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string dump;
  std::string log_tail;
};
std::vector<FormPart> MakeReportParts(const ReportUpload& report);

// The last kLogTailBytes of `log`, starting after a line end when the cut
// falls inside a line, so no half line leads the attachment.
std::string LogTail(const std::string& log);

}  // namespace app

#endif  // APP_CRASH_UPLOAD_FORM_H_
