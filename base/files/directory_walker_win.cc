/*
 * Walks folders with the platform's find calls. DirectoryWalker keeps a stack of pending folders
 * and opens one listing at a time through ScopedFindHandle; Next advances that listing one entry
 * per turn and, when recursive, pushes each folder it finds. IsFolderEmpty asks a non-recursive
 * walker for a single entry, while CountFilesCreatedSince runs its own find loop over creation
 * times.
 */
#include "base/files/directory_walker_win.h"

#include <cwchar>

#include "base/core/logging.h"
#include "base/time/time.h"

namespace base {

void ScopedFindHandle::Set(HANDLE handle) {
  // Closing first keeps the previous handle from leaking when a new search replaces it.
  Close();
  handle_ = handle;
}

void ScopedFindHandle::Close() {
  if (is_valid())
    FindClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool IsDotOrDotDot(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

DirectoryWalker::DirectoryWalker(const FilePath& root,
                                 bool recursive,
                                 WalkKinds kinds)
    : DirectoryWalker(root, recursive, kinds, std::wstring()) {}

DirectoryWalker::DirectoryWalker(const FilePath& root,
                                 bool recursive,
                                 WalkKinds kinds,
                                 const std::wstring& pattern)
    : recursive_(recursive), kinds_(kinds), pattern_(pattern), find_data_() {
  pending_folders_.push_back(root);
}

DirectoryWalker::~DirectoryWalker() = default;

FilePath DirectoryWalker::Next() {
  // One entry per turn; skipped entries and finished folders go round again
  // rather than deeper, whatever the number of entries.
  for (;;) {
    // An opened folder's FindFirstFileW has already filled find_data_ with its first entry; an
    // open listing instead advances, and its end closes the handle.
    if (!listing_) {
      if (!OpenNextFolder())
        return FilePath();
    } else if (!FindNextFileW(find_handle_.get(), &find_data_)) {
      find_handle_.Close();
    }
    // A folder that is missing or has no match and a listing that has run out both arrive here
    // with an invalid handle.
    if (!find_handle_.is_valid()) {
      listing_ = false;
      // Every folder after the first is listed whole.
      pattern_.clear();
      continue;
    }
    if (IsDotOrDotDot(find_data_.cFileName))
      continue;
    const FilePath path = current_folder_.Join(find_data_.cFileName);
    // Folders are pushed before the kinds are checked, so a recursive walk over files alone still
    // descends into every folder.
    if (find_data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (recursive_)
        pending_folders_.push_back(path);
      if (kinds_ & WALK_DIRECTORIES)
        return path;
    } else if (kinds_ & WALK_FILES) {
      return path;
    }
  }
}

void DirectoryWalker::CopyFindData(WIN32_FIND_DATAW* info) const {
  CHECK_OR_RETURN(info, );
  // Before the first Next, and after the walk has ended, listing_ is false and `info` is left as
  // it was.
  if (listing_)
    *info = find_data_;
}

bool DirectoryWalker::OpenNextFolder() {
  if (pending_folders_.empty())
    return false;
  // Taking from the back makes the stack last in, first out: the folder found last is listed
  // first.
  current_folder_ = pending_folders_.back();
  pending_folders_.pop_back();
  const FilePath search =
      current_folder_.Join(pattern_.empty() ? std::wstring(L"*") : pattern_);
  find_handle_.Set(FindFirstFileW(search.text().c_str(), &find_data_));
  // This is set even when the handle is invalid; Next's check of the handle decides whether an
  // entry exists.
  listing_ = true;
  return true;
}

bool IsFolderEmpty(const FilePath& folder) {
  // Any first entry other than "." and ".." makes the folder non-empty; a folder that cannot be
  // listed also gives an empty answer.
  DirectoryWalker walker(folder, false, WALK_FILES_AND_DIRECTORIES);
  return walker.Next().empty();
}

int CountFilesCreatedSince(const FilePath& folder, const Time& time) {
  const FILETIME since = time.ToFileTime();
  WIN32_FIND_DATAW data;
  const ScopedFindHandle find(
      FindFirstFileW(folder.Join(std::wstring(L"*")).text().c_str(), &data));
  if (!find.is_valid())
    return 0;
  int count = 0;
  // A do-while loop, because FindFirstFileW already filled `data` with the first entry; a
  // comparison result of 0 counts entries created exactly at `time`.
  do {
    if (!IsDotOrDotDot(data.cFileName) &&
        CompareFileTime(&data.ftCreationTime, &since) >= 0) {
      ++count;
    }
  } while (FindNextFileW(find.get(), &data));
  return count;
}

}  // namespace base
