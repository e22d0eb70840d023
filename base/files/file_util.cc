/*
 * Implements the lexical path helpers on wide strings. The FilePath overloads either forward the
 * text or copy it, edit the copy and rebuild the FilePath. Separators are recognised through
 * FilePath::IsPathSeparator and kPathSeparators, so '\' and '/' are alike, and AppendPathPiece
 * writes the first entry of that set. Questions about the last component and the parent go to
 * FilePath's LastComponent and ParentDir. The extension editors search the raw text for the last
 * dot and the last separator, and treat the dot as an extension only when it comes after the
 * separator.
 */
#include "base/files/file_util.h"

#include "base/core/logging.h"

namespace base {
namespace {

// Passed to find_first_of and find_last_of, so every listed separator counts.
const wchar_t* const kSeparators = FilePath::kPathSeparators;

bool EndsWithSeparator(const std::wstring& path) {
  // Empty text never counts as ending in a separator.
  return !path.empty() && FilePath::IsPathSeparator(path.back());
}

}  // namespace

void SplitPathComponents(const std::wstring& path,
                         std::vector<std::wstring>* components) {
  // A null output vector reports a check failure and returns without doing anything.
  CHECK_OR_RETURN(components, );
  size_t start = 0;
  // A leading separator becomes a one-unit component of its own; "\\s\x" therefore splits into
  // "\", "", "s", "x".
  if (!path.empty() && FilePath::IsPathSeparator(path[0])) {
    components->push_back(path.substr(0, 1));
    start = 1;
  }
  size_t separator;
  // Each separator ends a component, so adjacent separators produce empty components.
  while ((separator = path.find_first_of(kSeparators, start)) !=
         std::wstring::npos) {
    components->push_back(path.substr(start, separator - start));
    start = separator + 1;
  }
  // The remainder is always pushed: a trailing separator leaves an empty last component, and empty
  // input yields one empty component.
  components->push_back(path.substr(start));
}

void SplitPathComponents(const FilePath& path,
                         std::vector<std::wstring>* components) {
  SplitPathComponents(path.text(), components);
}

bool HasTrailingSeparator(const std::wstring& path) {
  return EndsWithSeparator(path);
}

bool HasTrailingSeparator(const FilePath& path) {
  return EndsWithSeparator(path.text());
}

void DropTrailingSeparators(std::wstring* path) {
  // The size guard keeps a lone separator, so "\" stays while "C:\" becomes "C:".
  while (path->size() > 1 && EndsWithSeparator(*path))
    path->pop_back();
}

void AppendPathPiece(std::wstring* path, const std::wstring& piece) {
  // A null path reaches NOTREACHED, reported as a check failure, and returns.
  if (!path) {
    NOTREACHED();
    return;
  }
  // Empty text has no trailing separator, so "" with "a" becomes "\a".
  if (!EndsWithSeparator(*path))
    path->push_back(kSeparators[0]);
  path->append(piece);
}

std::wstring ExtensionWithoutDot(const std::wstring& path) {
  const std::wstring name = FilePath(path).LastComponent().text();
  // Only the last component is searched, so a dot in a folder name ("a.b\c") is no extension.
  const size_t dot = name.rfind(FilePath::kExtensionDot);
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::wstring ExtensionWithoutDot(const FilePath& path) {
  return ExtensionWithoutDot(path.text());
}

std::wstring FileNameOf(const std::wstring& path) {
  return FilePath(path).LastComponent().text();
}

std::wstring NameWithoutExtension(const std::wstring& path) {
  const std::wstring name = FileNameOf(path);
  // With no dot, rfind gives npos and substr keeps the whole name.
  return name.substr(0, name.rfind(FilePath::kExtensionDot));
}

void InsertSuffixBeforeExtension(std::wstring* path,
                                 const std::wstring& suffix) {
  // A dot that lies before the last separator belongs to a folder, so the suffix is appended:
  // "C:\pics.old\jojo" with "_x" gives "C:\pics.old\jojo_x".
  const size_t dot = path->rfind(FilePath::kExtensionDot);
  const size_t separator = path->find_last_of(kSeparators);
  if (dot == std::wstring::npos ||
      (separator != std::wstring::npos && separator > dot)) {
    path->append(suffix);
  } else {
    path->insert(dot, suffix);
  }
}

void InsertSuffixBeforeExtension(FilePath* path, const std::wstring& suffix) {
  std::wstring text = path->text();
  InsertSuffixBeforeExtension(&text, suffix);
  *path = FilePath(text);
}

void SetExtension(std::wstring* path, const std::wstring& extension) {
  std::wstring new_extension;
  // An empty extension or "." leaves new_extension empty, so the call only removes the current
  // extension.
  if (!extension.empty() && extension != FilePath::kCurrentDirName) {
    if (extension[0] != FilePath::kExtensionDot)
      new_extension.push_back(FilePath::kExtensionDot);
    new_extension.append(extension);
  }
  const size_t dot = path->rfind(FilePath::kExtensionDot);
  const size_t separator = path->find_last_of(kSeparators);
  // Only a dot after the last separator is erased, together with everything after it: "a.txt" with
  // "png" becomes "a", then "a.png".
  if (dot != std::wstring::npos &&
      (separator == std::wstring::npos || dot > separator)) {
    path->erase(dot);
  }
  path->append(new_extension);
}

void SetExtension(FilePath* path, const std::wstring& extension) {
  std::wstring text = path->text();
  SetExtension(&text, extension);
  *path = FilePath(text);
}

void TrimLastComponent(std::wstring* path) {
  // If the text ends in separators, only they are removed ("a\b\\" gives "a\b"); otherwise the
  // FilePath parent replaces the text.
  if (EndsWithSeparator(*path))
    DropTrailingSeparators(path);
  else
    *path = FilePath(*path).ParentDir().text();
}

void GoUpOneDirectory(std::wstring* path) {
  const std::wstring parent = FilePath(*path).ParentDir().text();
  // A parent of "." means there is no folder part, so "a" stays "a".
  if (parent != FilePath::kCurrentDirName)
    *path = parent;
}

void GoUpOneDirectoryOrClear(std::wstring* path) {
  const std::wstring parent = FilePath(*path).ParentDir().text();
  // A root is its own parent, so "C:\" is cleared, just like a lone name whose parent is ".".
  if (parent == *path || parent == FilePath::kCurrentDirName)
    path->clear();
  else
    *path = parent;
}

}  // namespace base
