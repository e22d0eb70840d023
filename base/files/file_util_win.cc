/*
 * Implements Windows file-system helpers: existence and attribute queries, path resolution,
 * deletion, copying and moving of files and folder trees, temp files and folders, and whole-file
 * reads and writes. Tree work starts in ListMatches, which expands a path or pattern into Entry
 * records. The mutually recursive pairs DeleteEntry/DeleteFolderContents and CopyEntry/CopyFolder
 * then walk subfolders depth first and keep going after a failed item. Most public functions come
 * in pairs: the FilePath form does the work, and the std::wstring form converts with
 * FilePath::FromWideString and forwards. The byte writers share WriteToFile and WriteOpenFile,
 * which return the byte count or -1.
 */
#include "base/files/file_util.h"

#include <windows.h>

#include <io.h>
#include <share.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/core/logging.h"
#include "base/core/number_conversions.h"
#include "base/core/scoped_handle_win.h"
#include "base/core/string_util.h"
#include "base/core/windows_version.h"
#include "base/files/directory_walker_win.h"
#include "base/files/file_util_win.h"
#include "base/files/win_util.h"

namespace base {
namespace {

// Shell operation flags for a move that takes the new folder's security.
constexpr FILEOP_FLAGS kMoveWithoutSecurityFlags =
    FOF_NOERRORUI | FOF_NOCONFIRMMKDIR | FOF_NOCOPYSECURITYATTRIBS |
    FOF_SILENT | FOF_NOCONFIRMATION;

// ReadWholeFile's block, and SameContents' read size: one page from each
// file, on the stack. The size changes only the number of reads, never the
// answer.
constexpr size_t kReadBlockSize = 65536;
constexpr size_t kCompareBlockSize = 4096;

// The number of random names MakeNewTempFolder tries; each name that already exists as a folder
// uses up one attempt.
constexpr int kTempFolderAttempts = 50;

// True only for text strictly shorter than MAX_PATH, which leaves room for the terminating NUL in
// the platform's fixed buffers; text of exactly MAX_PATH characters is refused.
bool FitsInPathBuffer(const std::wstring& path) {
  return path.size() < MAX_PATH;
}

// Only '*' and '?' count, and the callers shown pass just the last component, so these characters
// earlier in a path do not make it a pattern.
bool HasWildcard(const std::wstring& name) {
  return name.find_first_of(L"*?") != std::wstring::npos;
}

// One file or folder found by ListMatches.
struct Entry {
  // The pattern's folder text plus the name, so it stays relative when the pattern was relative.
  std::wstring path;
  std::wstring name;
  // The attribute bits reported by the find call; both helpers below test them.
  DWORD attributes;

  // Also true for a link to a folder, which carries both the folder and the reparse-point bits.
  bool is_folder() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
  // A link to a folder: removed as a link, never entered.
  bool is_link() const { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
};

// What ListMatches found.
enum class ListResult {
  kFound,        // At least one entry.
  kNoMatch,      // The folder exists and nothing in it matches.
  kMissingPath,  // The folder itself is missing.
  kError,        // The folder could not be read.
};

// The entries that `pattern` names (its last component may hold
// wildcards), except "." and "..". Each entry's path is the pattern's own
// folder text followed by the entry's name.
ListResult ListMatches(const std::wstring& pattern,
                       std::vector<Entry>* entries) {
  // Cleared first, so an early return never leaves entries from an earlier call.
  entries->clear();
  std::wstring search = pattern;
  // Without this, "C:\tmp\" would have an empty last component; trimmed, it searches for the
  // folder "C:\tmp" itself.
  DropTrailingSeparators(&search);
  const size_t separator = search.find_last_of(FilePath::kPathSeparators);
  // Stays empty for a bare name, becomes "C:" for a drive-relative name such as "C:foo", and
  // otherwise keeps everything through the last separator: "C:\tmp\*.log" gives "C:\tmp\".
  std::wstring folder;
  if (separator != std::wstring::npos)
    folder = search.substr(0, separator + 1);
  else if (FilePath::DriveLetterIndex(search) != FilePath::kNoPosition)
    folder = search.substr(0, 2);

  WIN32_FIND_DATAW data;
  // The scoped handle closes the search on every return below.
  const ScopedFindHandle find(FindFirstFileW(search.c_str(), &data));
  if (!find.is_valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
      return ListResult::kNoMatch;
    if (error == ERROR_PATH_NOT_FOUND)
      return ListResult::kMissingPath;
    return ListResult::kError;
  }
  // A do-while, because FindFirstFileW has already filled `data` with the first match.
  do {
    if (!IsDotOrDotDot(data.cFileName)) {
      entries->push_back(
          {folder + data.cFileName, data.cFileName, data.dwFileAttributes});
    }
  } while (FindNextFileW(find.get(), &data));
  // The loop ends on any failure of FindNextFileW; only ERROR_NO_MORE_FILES means the listing ran
  // to the end, and anything else may have left it partial.
  if (GetLastError() != ERROR_NO_MORE_FILES)
    return ListResult::kError;
  // A folder whose "\*" listing holds only "." and ".." ends here as kNoMatch.
  return entries->empty() ? ListResult::kNoMatch : ListResult::kFound;
}

// Declared ahead because DeleteEntry and DeleteFolderContents call each other.
bool DeleteEntry(const Entry& entry, bool recursive);

// Deletes everything inside `folder`; false when anything stays.
bool DeleteFolderContents(const std::wstring& folder) {
  std::vector<Entry> entries;
  // kNoMatch, an empty folder, falls through as success with nothing to delete.
  const ListResult listed = ListMatches(folder + L"\\*", &entries);
  if (listed == ListResult::kError || listed == ListResult::kMissingPath)
    return false;
  bool all_deleted = true;
  for (const Entry& entry : entries)
    all_deleted = DeleteEntry(entry, true) && all_deleted;
  return all_deleted;
}

bool DeleteEntry(const Entry& entry, bool recursive) {
  if (!entry.is_folder())
    return DeleteFileW(entry.path.c_str()) != 0;
  // Not recursive, or a link: removing the folder fails unless it is empty
  // (or a link, which goes without its target).
  if (recursive && !entry.is_link() && !DeleteFolderContents(entry.path))
    return false;
  // By now the folder is empty, or it is a link, or the call was not recursive; a non-recursive
  // call on a folder that still has contents fails here.
  return RemoveDirectoryW(entry.path.c_str()) != 0;
}

// Declared ahead because CopyEntry and CopyFolder call each other.
bool CopyEntry(const Entry& entry, const std::wstring& target, bool recursive);

// Creates `target` if needed and, when `recursive`, copies everything in
// `folder` into it.
bool CopyFolder(const std::wstring& folder,
                const std::wstring& target,
                bool recursive) {
  // MakeDirectory also succeeds for a folder that already exists, so copying into an existing
  // folder merges into it.
  if (!MakeDirectory(target))
    return false;
  if (!recursive)
    return true;
  std::vector<Entry> entries;
  const ListResult listed = ListMatches(folder + L"\\*", &entries);
  if (listed == ListResult::kError || listed == ListResult::kMissingPath)
    return false;
  bool all_copied = true;
  for (const Entry& entry : entries) {
    // The call again comes before the &&, so that one failed item does not stop the rest.
    all_copied =
        CopyEntry(entry, target + L"\\" + entry.name, true) && all_copied;
  }
  return all_copied;
}

bool CopyEntry(const Entry& entry, const std::wstring& target, bool recursive) {
  if (entry.is_folder())
    return CopyFolder(entry.path, target, recursive);
  // FALSE as the last argument means an existing target file is overwritten.
  return CopyFileW(entry.path.c_str(), target.c_str(), FALSE) != 0;
}

// Writes `size` bytes to `file`, opened by the caller for `path`, with the
// warnings of a failed or short write.
int WriteOpenFile(const OwnedHandle& file,
                  const FilePath& path,
                  const char* data,
                  int size) {
  DWORD written = 0;
  if (!WriteFile(file.get(), data, static_cast<DWORD>(size), &written,
                 nullptr)) {
    const DWORD error = GetLastError();
    LOG(WARNING) << "writing file " << path.text()
                 << " failed, error code=" << error
                 << " description=" << SystemErrorText(error);
    return -1;
  }
  // A call that succeeds but writes fewer bytes still fails the whole write.
  if (written != static_cast<DWORD>(size)) {
    LOG(WARNING) << "wrote" << written << " bytes to " << path.text()
                 << " expected " << size;
    return -1;
  }
  // On success the requested size is returned, so an empty write returns 0.
  return size;
}

// Opens `path` for writing as `access` and `disposition` say, then writes.
int WriteToFile(const FilePath& path,
                const char* data,
                int size,
                DWORD access,
                DWORD disposition) {
  // Checked before the file is opened: a create-always open would already
  // have emptied it.
  if (size < 0 || (size > 0 && !data))
    return -1;
  // Share mode 0 keeps others from opening the file during the write. WriteWholeFile passes
  // CREATE_ALWAYS, which empties or creates the file. AppendBytesToFile passes FILE_APPEND_DATA
  // with OPEN_ALWAYS, which creates a missing file and makes each write land at its end.
  const OwnedHandle file(CreateFileW(path.text().c_str(), access, 0, nullptr,
                                     disposition, 0, nullptr));
  if (!file.is_valid()) {
    const DWORD error = GetLastError();
    LOG(WARNING) << "CreateFile failed for path " << path.text()
                 << " error code=" << error
                 << " error text=" << SystemErrorText(error);
    return -1;
  }
  return WriteOpenFile(file, path, data, size);
}

// The shell's list format: the text followed by two NULs.
std::wstring ShellList(const FilePath& path) {
  // For L"C:\a" the list holds "C:\a" and one NUL; the terminator that c_str() supplies makes the
  // second.
  std::wstring list = path.text();
  list.push_back(L'\0');
  return list;  // c_str() adds the second.
}

}  // namespace

// Any failure of the attribute query, such as access denied, also reads as a missing path.
bool DoesPathExist(const FilePath& path) {
  return GetFileAttributesW(path.text().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DoesPathExist(const std::wstring& path) {
  return DoesPathExist(FilePath::FromWideString(path));
}

bool IsWritablePath(const FilePath& path) {
  // On a folder, FILE_ADD_FILE is the right to create entries in it, and backup semantics is
  // required to open a folder at all. On a file the same bit is the right to write data. The
  // handle closes at the end of scope.
  const OwnedHandle file(
      CreateFileW(path.text().c_str(), FILE_ADD_FILE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.is_valid();
}

bool IsWritablePath(const std::wstring& path) {
  return IsWritablePath(FilePath::FromWideString(path));
}

bool IsExistingDirectory(const FilePath& path) {
  const DWORD attributes = GetFileAttributesW(path.text().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingDirectory(const std::wstring& path) {
  return IsExistingDirectory(FilePath::FromWideString(path));
}

bool EnsureTrailingSeparator(FilePath* dir) {
  // Missing paths and files give false and leave `dir` untouched.
  if (!IsExistingDirectory(*dir))
    return false;
  // "C:\tmp" gains the first of FilePath::kPathSeparators; text already ending in a separator
  // stays as it is.
  if (!HasTrailingSeparator(*dir))
    *dir = FilePath(dir->text() + FilePath::kPathSeparators[0]);
  return true;
}

std::wstring DirectoryOfPath(const std::wstring& path) {
  wchar_t full_path[MAX_PATH];
  wchar_t* file_part = nullptr;
  // Besides the length, this sets file_part to the last component inside full_path, or to null
  // when the resolved path ends in a separator.
  const DWORD length =
      GetFullPathNameW(path.c_str(), MAX_PATH, full_path, &file_part);
  // An answer of MAX_PATH or more is the size the path would need.
  if (length == 0 || length >= MAX_PATH)
    return std::wstring();
  std::wstring directory;
  // With no file part, the caller's text itself names the folder.
  if (!file_part) {
    directory = path;
  } else {
    // The file name is cut from the caller's own text, measured from its
    // end, so that the folder keeps the caller's form (relative, "..").
    const std::wstring file_name(file_part);
    // For "..\logs\a.txt" (13 characters) and the name "a.txt" (5), name_start is 8, giving
    // "..\logs\", which is trimmed below to "..\logs". The std::min keeps the start at 0 when the
    // name is longer than the text.
    const size_t name_start =
        path.size() - std::min(path.size(), file_name.size());
    if (path.compare(name_start, std::wstring::npos, file_name) == 0) {
      directory = path.substr(0, name_start);
    } else {
      // The platform resolved the text to a name it does not end in ("a\..",
      // trailing dots): only the qualified form names the folder.
      directory.assign(full_path, file_part - full_path);
    }
  }
  DropTrailingSeparators(&directory);
  return directory;
}

bool MakeAbsolute(FilePath* path) {
  wchar_t full_path[MAX_PATH];
  // Resolves against the working folder and folds "." and ".." away; a result longer than the
  // buffer makes the call fail.
  if (!_wfullpath(full_path, path->text().c_str(), MAX_PATH))
    return false;
  *path = FilePath(full_path);
  return true;
}

bool MakeAbsolute(std::wstring* path) {
  FilePath file_path = FilePath::FromWideString(*path);
  if (!MakeAbsolute(&file_path))
    return false;
  *path = file_path.ToWideString();
  return true;
}

bool IsInside(const FilePath& parent, const FilePath& child) {
  FilePath absolute_parent = parent;
  FilePath absolute_child = child;
  if (!MakeAbsolute(&absolute_parent) || !MakeAbsolute(&absolute_child))
    return false;
  const std::wstring& parent_text = absolute_parent.text();
  const std::wstring& child_text = absolute_child.text();
  // "C:\a\b" is inside "C:\a", while "C:\ab" is not, because the character after the prefix must
  // be a backslash, and equal paths fail the size test.
  return HasPrefix(child_text, parent_text, false) &&
         child_text.size() > parent_text.size() &&
         child_text[parent_text.size()] == L'\\';
}

bool QueryFileInfo(const FilePath& path, FileAttributesInfo* info) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.text().c_str(), GetFileExInfoStandard,
                            &data)) {
    return false;
  }
  // Joins the two 32-bit halves: high 1 and low 0 give 4294967296.
  info->byte_size = static_cast<int64_t>(
      (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  info->is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

bool QueryFileInfo(const std::wstring& path, FileAttributesInfo* info) {
  return QueryFileInfo(FilePath::FromWideString(path), info);
}

bool QueryFileSize(const FilePath& path, int64_t* size) {
  FileAttributesInfo info;
  if (!QueryFileInfo(path, &info))
    return false;
  *size = info.byte_size;
  return true;
}

bool QueryFileSize(const std::wstring& path, int64_t* size) {
  return QueryFileSize(FilePath::FromWideString(path), size);
}

bool CreationLocalTimeFromHandle(HANDLE file, SYSTEMTIME* creation_time) {
  // Null and INVALID_HANDLE_VALUE both mean no handle; CreationLocalTime passes the latter when
  // its open fails.
  if (!file || file == INVALID_HANDLE_VALUE)
    return false;
  FILETIME utc_time;
  FILETIME local_time;
  // Only the creation time is fetched, then shifted from UTC to the local zone and split into
  // fields; the chain stops at the first failing step.
  return GetFileTime(file, &utc_time, nullptr, nullptr) &&
         FileTimeToLocalFileTime(&utc_time, &local_time) &&
         FileTimeToSystemTime(&local_time, creation_time);
}

bool CreationLocalTime(const std::wstring& path, SYSTEMTIME* creation_time) {
  // Sharing every access lets a file that others hold open still be opened for the query.
  const OwnedHandle file(
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return CreationLocalTimeFromHandle(file.get(), creation_time);
}

bool GetWorkingFolder(FilePath* folder) {
  wchar_t buffer[MAX_PATH];
  // On success the length excludes the NUL.
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  // An answer of MAX_PATH or more is the size the text would need.
  if (length == 0 || length >= MAX_PATH)
    return false;
  std::wstring text(buffer, length);
  DropTrailingSeparators(&text);
  *folder = FilePath(text);
  return true;
}

bool GetWorkingFolder(std::wstring* folder) {
  FilePath path;
  if (!GetWorkingFolder(&path))
    return false;
  *folder = path.ToWideString();
  return true;
}

bool SetWorkingFolder(const FilePath& folder) {
  return SetCurrentDirectoryW(folder.text().c_str()) != 0;
}

bool SetWorkingFolder(const std::wstring& folder) {
  return SetWorkingFolder(FilePath::FromWideString(folder));
}

bool DeletePath(const FilePath& path, bool recursive) {
  // Text that is too long is refused before anything is deleted.
  if (!FitsInPathBuffer(path.text()))
    return false;
  // A plain file goes on this fast path. Otherwise the path may be a folder, a pattern or missing,
  // and the listing below decides. A recursive call skips this step and reaches a file through the
  // listing instead.
  if (!recursive && DeleteFileW(path.text().c_str()))
    return true;
  std::vector<Entry> entries;
  switch (ListMatches(path.text(), &entries)) {
    case ListResult::kError:
      return false;
    case ListResult::kNoMatch:
    // Deleting what is not there counts as done.
    case ListResult::kMissingPath:
      return true;
    case ListResult::kFound:
      break;
  }
  // Wildcards without recursion delete files only.
  const bool files_only =
      !recursive && HasWildcard(path.LastComponent().text());
  bool all_deleted = true;
  for (const Entry& entry : entries) {
    if (files_only && entry.is_folder())
      continue;
    all_deleted = DeleteEntry(entry, recursive) && all_deleted;
  }
  return all_deleted;
}

bool DeletePath(const std::wstring& path, bool recursive) {
  return DeletePath(FilePath::FromWideString(path), recursive);
}

bool MovePath(const FilePath& from, const FilePath& to) {
  if (!FitsInPathBuffer(from.text()) || !FitsInPathBuffer(to.text()))
    return false;
  // MOVEFILE_COPY_ALLOWED lets a file cross volumes as a copy and a delete;
  // MOVEFILE_REPLACE_EXISTING overwrites an existing target file.
  if (MoveFileExW(from.text().c_str(), to.text().c_str(),
                  MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  // The platform moves files between volumes by itself, but not folders.
  if (IsExistingDirectory(from))
    return CopyThenDelete(from, to);
  // Any other failure to move a file is final.
  return false;
}

bool MovePath(const std::wstring& from, const std::wstring& to) {
  return MovePath(FilePath::FromWideString(from), FilePath::FromWideString(to));
}

bool CopyOneFile(const FilePath& from, const FilePath& to) {
  if (!FitsInPathBuffer(from.text()) || !FitsInPathBuffer(to.text()))
    return false;
  return CopyFileW(from.text().c_str(), to.text().c_str(), FALSE) != 0;
}

bool CopyOneFile(const std::wstring& from, const std::wstring& to) {
  return CopyOneFile(FilePath::FromWideString(from),
                     FilePath::FromWideString(to));
}

bool ShellCopyItems(const FilePath& from, const FilePath& to, bool recursive) {
  if (!FitsInPathBuffer(from.text()) || !FitsInPathBuffer(to.text()))
    return false;
  // Decides both how an empty match is treated and whether items land inside `to`.
  const bool wildcard = HasWildcard(from.LastComponent().text());
  std::vector<Entry> entries;
  switch (ListMatches(from.text(), &entries)) {
    case ListResult::kError:
    case ListResult::kMissingPath:
      return false;
    case ListResult::kNoMatch:
      // Nothing to copy is fine for a pattern, not for a named item.
      return wildcard && MakeDirectory(to);
    case ListResult::kFound:
      break;
  }
  // Copying "C:\src\a.txt" to the existing folder "C:\dst" gives "C:\dst\a.txt"; to
  // "C:\dst\b.txt", which is no folder, it copies under that name. A pattern always copies into
  // `to`, which is created first.
  const bool into_folder = wildcard || IsExistingDirectory(to);
  if (wildcard && !MakeDirectory(to))
    return false;
  bool all_copied = true;
  for (const Entry& entry : entries) {
    // A non-recursive pattern copy takes files only.
    if (wildcard && !recursive && entry.is_folder())
      continue;
    const std::wstring target =
        into_folder ? to.Join(entry.name).text() : to.text();
    all_copied = CopyEntry(entry, target, recursive) && all_copied;
  }
  return all_copied;
}

bool CopyTree(const FilePath& from, const FilePath& to, bool recursive) {
  if (recursive)
    return ShellCopyItems(from, to, true);
  // A non-recursive copy makes the target folder and then copies only the files at the source's
  // top level, through the pattern below.
  if (!DoesPathExist(to)) {
    // Before Vista the folder is made as a copy of the source folder
    // itself (without its contents).
    const bool created = WindowsRelease() < WINREL_VISTA
                             ? ShellCopyItems(from, to, false)
                             : MakeDirectory(to);
    if (!created)
      return false;
  }
  // The platform's matching lets "*.*" match every name, including names without a dot.
  return ShellCopyItems(from.Join(L"*.*"), to, false);
}

bool CopyTree(const std::wstring& from,
              const std::wstring& to,
              bool recursive) {
  return CopyTree(FilePath::FromWideString(from), FilePath::FromWideString(to),
                  recursive);
}

bool CopyThenDelete(const FilePath& from, const FilePath& to) {
  // The delete runs only when the copy reports every item copied; a failed copy leaves the source
  // in place and the target possibly partial.
  return CopyTree(from, to, true) && DeletePath(from, true);
}

bool MoveResettingSecurity(const FilePath& source, const FilePath& target) {
  // Not every shell reports a source that names nothing (Wine's answers
  // success): a move of nothing is refused here.
  std::vector<Entry> entries;
  // kNoMatch, kMissingPath and kError all refuse the move.
  if (ListMatches(source.text(), &entries) != ListResult::kFound)
    return false;
  const std::wstring from = ShellList(source);
  const std::wstring to = ShellList(target);
  // Zero-initialized, so no window, name mappings or progress title are set.
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_MOVE;
  // The operation points into the local strings, which outlive the call.
  operation.pFrom = from.c_str();
  operation.pTo = to.c_str();
  operation.fFlags = kMoveWithoutSecurityFlags;
  // A zero return with an aborted operation still counts as failure.
  return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

bool MakeDirectory(const FilePath& path) {
  // A file already at `path` is not a folder, so the shell call below fails for it.
  if (IsExistingDirectory(path))
    return true;
  // The shell creates parents only along an absolute path.
  FilePath absolute = path;
  if (!MakeAbsolute(&absolute))
    return false;
  return SHCreateDirectoryExW(nullptr, absolute.text().c_str(), nullptr) ==
         ERROR_SUCCESS;
}

bool MakeDirectory(const std::wstring& path) {
  return MakeDirectory(FilePath::FromWideString(path));
}

bool GetTempFolder(FilePath* path) {
  wchar_t buffer[MAX_PATH];
  // This call answers with a trailing backslash, which is trimmed so callers can Join onto the
  // folder.
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  if (length == 0 || length >= MAX_PATH)
    return false;
  std::wstring text(buffer, length);
  DropTrailingSeparators(&text);
  *path = FilePath(text);
  return true;
}

bool GetTempFolder(std::wstring* path) {
  FilePath folder;
  if (!GetTempFolder(&folder))
    return false;
  *path = folder.ToWideString();
  return true;
}

// The same folder as GetTempFolder.
bool GetSharedMemoryTempFolder(FilePath* path) {
  return GetTempFolder(path);
}

bool MakeTempFileNameIn(const std::wstring& folder, std::wstring* temp_file) {
  wchar_t temp_name[MAX_PATH];
  // An empty prefix with unique number 0 makes the call choose a unique name and create an empty
  // file, so the name is taken when the call returns.
  if (!GetTempFileNameW(folder.c_str(), L"", 0, temp_name))
    return false;
  wchar_t long_name[MAX_PATH];
  // Expanded to long form, since the temp folder can come back in short 8.3 form.
  const DWORD length = GetLongPathNameW(temp_name, long_name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return false;
  temp_file->assign(long_name, length);
  return true;
}

bool MakeTempFileName(FilePath* path) {
  FilePath folder;
  std::wstring name;
  if (!GetTempFolder(&folder) || !MakeTempFileNameIn(folder.text(), &name))
    return false;
  *path = FilePath(name);
  return true;
}

bool MakeTempFileName(std::wstring* path) {
  FilePath file;
  if (!MakeTempFileName(&file))
    return false;
  *path = file.ToWideString();
  return true;
}

FILE* CreateAndOpenTempFile(FilePath* path) {
  FilePath name;
  if (!MakeTempFileName(&name))
    return nullptr;
  // "w+" empties the reserved file and opens it for reading and writing; when the open fails,
  // `path` is left unchanged and the empty file stays.
  FILE* const file = OpenStdioFile(name, "w+");
  if (file)
    *path = name;
  return file;
}

FILE* CreateAndOpenSharedMemoryTempFile(FilePath* path) {
  return CreateAndOpenTempFile(path);
}

bool MakeNewTempFolder(const std::wstring& prefix, FilePath* new_folder) {
  FilePath temp_folder;
  if (!GetTempFolder(&temp_folder))
    return false;
  // Seeded from the time in seconds. Each try appends a decimal from 0 to 32766, so the prefix
  // "job" gives names such as "job1234".
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int attempt = 0; attempt < kTempFolderAttempts; ++attempt) {
    const FilePath path =
        temp_folder.Join(prefix + FormatIntWide(std::rand() % 32767));
    // CreateDirectoryW fails for an existing name, so an existing folder is never handed out.
    if (!path.empty() && CreateDirectoryW(path.text().c_str(), nullptr)) {
      *new_folder = path;
      return true;
    }
  }
  return false;
}

bool MakeNewTempFolder(const std::wstring& prefix, std::wstring* new_folder) {
  FilePath folder;
  if (!MakeNewTempFolder(prefix, &folder))
    return false;
  *new_folder = folder.ToWideString();
  return true;
}

bool ReadWholeFile(const FilePath& path, std::string* contents) {
  // Binary mode, so no CRLF translation changes the bytes.
  FILE* const file = OpenStdioFile(path, "rb");
  if (!file)
    return false;
  std::vector<char> block(kReadBlockSize);
  size_t read;
  // Appends to what `contents` already holds; the string is not cleared.
  while ((read = std::fread(block.data(), 1, block.size(), file)) > 0)
    contents->append(block.data(), read);
  // A read error ends the loop like the end of the file does.
  const bool complete = !std::ferror(file);
  CloseStdioFile(file);
  return complete;
}

bool ReadWholeFile(const std::wstring& path, std::string* contents) {
  return ReadWholeFile(FilePath::FromWideString(path), contents);
}

bool ReadFileUpTo(const std::wstring& path,
                  size_t max_bytes,
                  std::string* contents) {
  if (!FitsInPathBuffer(path))
    return false;
  // Others may read the file, or delete or rename it, meanwhile; a file
  // still being written (without sharing) is not read.
  const OwnedHandle file(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size = {};
  // A file already over the limit is refused without a read.
  if (!file.is_valid() || !GetFileSizeEx(file.get(), &size) ||
      static_cast<uint64_t>(size.QuadPart) > max_bytes) {
    return false;
  }
  // One byte more than allowed tells a file that grew too large.
  std::string read;
  read.reserve(static_cast<size_t>(size.QuadPart));
  // The block holds at most max_bytes + 1 bytes: a limit of 10 gives an 11-byte block.
  std::vector<char> block(std::min(kReadBlockSize, max_bytes + 1));
  DWORD count = 0;
  while (read.size() <= max_bytes) {
    // With max_bytes 100 and a file that grows to 150 after the size check, reads stop at 101
    // bytes and the check below returns false.
    const size_t wanted = std::min(block.size(), max_bytes + 1 - read.size());
    if (!ReadFile(file.get(), block.data(), static_cast<DWORD>(wanted), &count,
                  nullptr)) {
      return false;
    }
    // A read of zero bytes marks the end of the file.
    if (count == 0)
      break;
    read.append(block.data(), count);
  }
  if (read.size() > max_bytes)
    return false;
  // Swapped in only on success, so `contents` is untouched on every failure.
  contents->swap(read);
  return true;
}

int ReadExactly(const FilePath& path, char* data, int size) {
  // A size of 0 still opens the file and succeeds with 0.
  if (size < 0 || (size > 0 && !data))
    return -1;
  const OwnedHandle file(CreateFileW(
      path.text().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.is_valid())
    return -1;
  DWORD read = 0;
  // One read only; a file shorter than `size` gives -1, not a partial count.
  if (!ReadFile(file.get(), data, static_cast<DWORD>(size), &read, nullptr) ||
      read != static_cast<DWORD>(size)) {
    return -1;
  }
  return size;
}

int ReadExactly(const std::wstring& path, char* data, int size) {
  return ReadExactly(FilePath::FromWideString(path), data, size);
}

int WriteWholeFile(const FilePath& path, const char* data, int size) {
  return WriteToFile(path, data, size, GENERIC_WRITE, CREATE_ALWAYS);
}

int WriteWholeFile(const std::wstring& path, const char* data, int size) {
  return WriteWholeFile(FilePath::FromWideString(path), data, size);
}

int AppendBytesToFile(const FilePath& path, const char* data, int size) {
  return WriteToFile(path, data, size, FILE_APPEND_DATA, OPEN_ALWAYS);
}

bool ReplaceFileContents(const std::wstring& path, const std::string& data) {
  // The temporary name sits in the same folder as the target, so the final rename stays on one
  // volume.
  const std::wstring temp = path + L".tmp";
  // A single WriteFile call takes at most MAXDWORD bytes.
  if (!FitsInPathBuffer(temp) || data.size() > MAXDWORD)
    return false;
  {
    // The inner scope closes the handle before the move, since it was opened without sharing and
    // the rename needs the file free.
    const OwnedHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
    DWORD written = 0;
    // FlushFileBuffers pushes the data to disk before the rename makes them visible under `path`;
    // any failure removes the temporary file.
    if (!file.is_valid() ||
        !WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()),
                   &written, nullptr) ||
        written != data.size() || !FlushFileBuffers(file.get())) {
      DeleteFileW(temp.c_str());
      return false;
    }
  }
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed.
  if (!MoveFileExW(temp.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

bool SameContents(const FilePath& a, const FilePath& b) {
  // Opened with sharing, so that a file compares with itself.
  FILE* const file_a = _wfsopen(a.text().c_str(), L"rb", _SH_DENYNO);
  FILE* const file_b = _wfsopen(b.text().c_str(), L"rb", _SH_DENYNO);
  // If either open fails, the loop is skipped and the result is false; CloseStdioFile below
  // accepts null.
  bool same = file_a && file_b;
  char block_a[kCompareBlockSize];
  char block_b[kCompareBlockSize];
  while (same) {
    const size_t read_a = std::fread(block_a, 1, sizeof(block_a), file_a);
    const size_t read_b = std::fread(block_b, 1, sizeof(block_b), file_b);
    // End-of-file states are compared too: files of 4096 and 5000 bytes match in the first block,
    // then differ at the next read, which returns 0 bytes against 904.
    const bool end_a = std::feof(file_a) != 0;
    if (read_a != read_b || end_a != (std::feof(file_b) != 0) ||
        std::ferror(file_a) || std::ferror(file_b) ||
        std::memcmp(block_a, block_b, read_a) != 0) {
      same = false;
    } else if (end_a) {
      break;
    }
  }
  CloseStdioFile(file_a);
  CloseStdioFile(file_b);
  return same;
}

bool SameContents(const std::wstring& a, const std::wstring& b) {
  return SameContents(FilePath::FromWideString(a), FilePath::FromWideString(b));
}

FILE* OpenStdioFile(const FilePath& path, const char* mode) {
  FILE* file = nullptr;
  // The narrow mode is widened for _wfopen_s; any nonzero error code gives null.
  if (_wfopen_s(&file, path.text().c_str(), WideFromAscii(mode).c_str()) != 0)
    return nullptr;
  return file;
}

FILE* OpenStdioFile(const std::wstring& path, const char* mode) {
  return OpenStdioFile(FilePath::FromWideString(path), mode);
}

FILE* OpenStdioFile(const std::string& path, const char* mode) {
  FILE* file = nullptr;
  // The narrow path is read in the process's ANSI code page.
  if (fopen_s(&file, path.c_str(), mode) != 0)
    return nullptr;
  return file;
}

bool CloseStdioFile(FILE* file) {
  // Null counts as closed, so callers may close without checking.
  return !file || std::fclose(file) == 0;
}

bool TruncateAtPosition(FILE* file) {
  if (!file)
    return false;
  // Buffered bytes are written first, so that none lands past the cut.
  if (std::fflush(file) != 0)
    return false;
  // The 64-bit call keeps positions beyond 2 GB exact.
  const int64_t position = _ftelli64(file);
  if (position < 0)
    return false;
  // Cuts the file at the current position: a 100-byte file at position 40 keeps 40 bytes.
  return _chsize_s(_fileno(file), position) == 0;
}

}  // namespace base
