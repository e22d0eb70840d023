/*
 * Turns crash-report data into a multipart/form-data body. MakeReportParts arranges a report's
 * fields, dump and log tail into FormPart values, LogTail trims the log that goes with them, and
 * BuildMultipartForm picks a boundary that occurs in no part and writes each part between
 * delimiters. Nothing is shared between calls.
 */
#include "app/crash_upload_form.h"

#include <cstdio>

namespace app {
namespace {

constexpr char kCrLf[] = "\r\n";

// The quoted-string form of a name in a Content-Disposition header.
std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  // The name a"b becomes "a%22b"; every other byte, UTF-8 included, passes unchanged.
  for (const char c : name) {
    switch (c) {
      case '"':
        quoted += "%22";
        break;
      case '\r':
        quoted += "%0D";
        break;
      case '\n':
        quoted += "%0A";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

// A boundary of 40 characters from `seed`: a fixed prefix and 24
// hexadecimal digits.
std::string Boundary(uint64_t seed, uint32_t attempt) {
  char digits[25];
  // 16 hexadecimal digits of `seed` then 8 of `attempt`: seed 1 with attempt 2 gives
  // 0000000000000001 followed by 00000002, and the 25-byte buffer holds the 24 digits and the
  // terminator.
  snprintf(digits, sizeof(digits), "%016llx%08lx",
           static_cast<unsigned long long>(seed),
           static_cast<unsigned long>(attempt));
  return std::string("----KelvoCrashReport") + digits;
}

bool OccursInParts(const std::vector<FormPart>& parts,
                   const std::string& boundary) {
  for (const FormPart& part : parts) {
    if (part.data.find(boundary) != std::string::npos ||
        part.name.find(boundary) != std::string::npos ||
        part.file_name.find(boundary) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void AppendPart(const FormPart& part,
                const std::string& boundary,
                std::string* body) {
  *body += "--" + boundary + kCrLf;
  *body += "Content-Disposition: form-data; name=" + QuotedName(part.name);
  // A file part's Content-Disposition line is ended here and followed by a Content-Type line; for
  // a text part the first kCrLf below ends its one header line, and the second is the blank line
  // before the data.
  if (!part.file_name.empty()) {
    *body += "; filename=" + QuotedName(part.file_name) + kCrLf;
    *body += "Content-Type: " + part.content_type;
  }
  *body += kCrLf;
  *body += kCrLf;
  *body += part.data;
  *body += kCrLf;
}

}  // namespace

UploadForm BuildMultipartForm(const std::vector<FormPart>& parts,
                              uint64_t seed) {
  // A candidate that occurs in the payload is rare: the next one differs,
  // and only finitely many of them can occur in finite data.
  uint32_t attempt = 0;
  std::string boundary = Boundary(seed, attempt);
  while (OccursInParts(parts, boundary))
    boundary = Boundary(seed, ++attempt);

  UploadForm form;
  form.content_type = "multipart/form-data; boundary=" + boundary;
  size_t size = 0;
  for (const FormPart& part : parts)
    size += part.data.size() + part.name.size() + part.file_name.size() + 160;
  form.body.reserve(size + boundary.size() + 8);
  for (const FormPart& part : parts)
    AppendPart(part, boundary, &form.body);
  // The closing delimiter, with "--" after the boundary, ends the form; the CRLF after each part's
  // data belongs to the delimiter that follows it.
  form.body += "--" + boundary + "--" + kCrLf;
  return form;
}

std::vector<FormPart> MakeReportParts(const ReportUpload& report) {
  std::vector<FormPart> parts;
  std::string product;
  std::string version;
  // When a field occurs more than once, the last "prod" and "ver" values are the ones repeated;
  // "prod" and "ver" themselves still go as parts of their own.
  for (const auto& [name, value] : report.fields) {
    if (name == "prod")
      product = value;
    if (name == "ver")
      version = value;
    if (name == "product" || name == "version" || name == "guid")
      continue;
    parts.push_back({name, "", "", value});
  }
  // Without "prod" or "ver" fields, the "product" and "version" parts still go, empty.
  parts.push_back({"product", "", "", product});
  parts.push_back({"version", "", "", version});
  parts.push_back({"guid", "", "", report.guid});
  parts.push_back({kDumpPartName, report.dump_name, "application/octet-stream",
                   report.dump});
  if (!report.log_tail.empty()) {
    parts.push_back({kLogPartName, "debug.log", "text/plain; charset=utf-8",
                     report.log_tail});
  }
  return parts;
}

std::string LogTail(const std::string& log) {
  if (log.size() <= kLogTailBytes)
    return log;
  const size_t start = log.size() - kLogTailBytes;
  // `start` is at least 1 here, since the log is longer than kLogTailBytes. A 70000-byte log gives
  // start 4464: if byte 4463 is a line end, the tail begins a line; otherwise it begins after the
  // next line end, and with none it is empty.
  if (log[start - 1] == '\n')
    return log.substr(start);
  const size_t line_end = log.find('\n', start);
  return line_end == std::string::npos ? std::string()
                                       : log.substr(line_end + 1);
}

}  // namespace app
