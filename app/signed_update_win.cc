/*
 * Checks and starts a signed update program. The program file is opened so that others may only
 * read it, and its bytes are streamed through that handle into an UpdateVerifier. Its signed
 * version must then be higher than the one in the version record, and the record is rewritten
 * before the program starts. StartSignedUpdateProgram runs these steps in order and keeps the hold
 * open across the start. On any failure it passes the reason to RejectUpdateProgram, which moves
 * the program and its signature aside.
 */
#include "app/signed_update_win.h"

#include <vector>

#include "base/core/codepage_conversions.h"
#include "base/core/logging.h"
#include "base/files/file_util.h"

namespace app {
namespace {

// The program is read in blocks of this size: large enough that reading
// costs little beside the hash, small enough for any stack of buffers.
constexpr DWORD kReadBlockBytes = 1 << 20;

bool ReadSignatureFile(const std::wstring& path,
                       std::string* contents,
                       std::string* reason) {
  // Existence is checked first so that a missing signature gets its own reason. The read is capped
  // at UpdateSignature::kMaxFileBytes.
  if (!base::DoesPathExist(path)) {
    *reason = "it has no signature file (updatePkg.exe.tbd.minisig)";
    return false;
  }
  if (!base::ReadFileUpTo(path, UpdateSignature::kMaxFileBytes, contents)) {
    *reason = "its signature file cannot be read or is larger than " +
              std::to_string(UpdateSignature::kMaxFileBytes) + " bytes";
    return false;
  }
  return true;
}

// Whether `version` may run after the last recorded one. A damaged record
// lets it run, loudly (see the header).
bool VersionIsNew(const UpdatePaths& paths,
                  const UpdateVersion& version,
                  std::string* reason) {
  UpdateVersion last;
  switch (ReadVersionRecord(paths.version_record, &last)) {
    case VersionRecordState::kMissing:
      return true;
    case VersionRecordState::kDamaged:
      LOG(WARNING) << "The record of the last update's version ("
                   << paths.version_record
                   << ") is damaged; it cannot tell an older update, so "
                      "version "
                   << version.ToString() << " runs and is recorded anew";
      return true;
    case VersionRecordState::kRead:
      break;
  }
  if (last < version)
    return true;
  *reason = "its version " + version.ToString() +
            " is not higher than that of the last update that ran, " +
            last.ToString();
  return false;
}

}  // namespace

VersionRecordState ReadVersionRecord(const std::wstring& path,
                                     UpdateVersion* version) {
  // Tested first so that a missing record can be told apart from one that exists but cannot be
  // read.
  if (!base::DoesPathExist(path))
    return VersionRecordState::kMissing;
  std::string text;
  if (!base::ReadFileUpTo(path, kMaxVersionRecordBytes, &text))
    return VersionRecordState::kDamaged;
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  if (!text.empty() && text.back() == '\r')
    text.pop_back();
  return UpdateVersion::Parse(text, version) ? VersionRecordState::kRead
                                             : VersionRecordState::kDamaged;
}

bool WriteVersionRecord(const std::wstring& path,
                        const UpdateVersion& version) {
  // Writes the version with a CRLF line end, which ReadVersionRecord strips again.
  return base::ReplaceFileContents(path, version.ToString() + "\r\n");
}

// Read access with sharing for reading only. While this handle lives, opens that want write or
// delete access, renames included, fail. This open itself fails if the file is already open for
// writing or deleting.
HeldUpdateProgram::HeldUpdateProgram(const std::wstring& path)
    : file_(CreateFileW(path.c_str(),
                        GENERIC_READ,
                        FILE_SHARE_READ,
                        nullptr,
                        OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN,
                        nullptr)) {
  // GetLastError is read at once, before any other call can change it.
  if (!file_.is_valid())
    open_error_ = GetLastError();
}

bool HeldUpdateProgram::Verify(UpdateVerifier* verifier,
                               std::string* reason) const {
  LARGE_INTEGER start = {};
  // Rewinds first, so the whole file is fed to the verifier even if the handle was read before.
  if (!SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN)) {
    *reason =
        "it cannot be read (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // One heap buffer, reused for every block.
  std::vector<uint8_t> block(kReadBlockBytes);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file_.get(), block.data(), kReadBlockBytes, &read, nullptr)) {
      *reason =
          "it cannot be read (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    // The verifier stops wanting bytes past its size limit, so an
    // oversized file costs no more than the limit to refuse.
    if (read == 0 || !verifier->Update(block.data(), read))
      break;
  }
  // Finish decides the outcome. A read that stopped at the size limit leaves the verifier's count
  // over that limit, and Finish refuses it.
  return verifier->Finish(reason);
}

bool CheckUpdateProgram(const HeldUpdateProgram& program,
                        const UpdatePaths& paths,
                        const UpdateKey& key,
                        std::string* reason) {
  // Only a held program's bytes are known to be the bytes that will run.
  if (!program.is_held()) {
    *reason = "it cannot be opened so that nobody else can change it (error " +
              std::to_string(program.open_error()) + ")";
    return false;
  }
  std::string signature_file;
  UpdateVerifier verifier(key);
  // The checks run in this order: signature read, signature parsed and key matched, program
  // verified, version compared. The first failure leaves its reason, and nothing is recorded.
  if (!ReadSignatureFile(paths.program_signature, &signature_file, reason) ||
      !verifier.Begin(signature_file, reason) ||
      !program.Verify(&verifier, reason) ||
      !VersionIsNew(paths, verifier.version(), reason)) {
    return false;
  }
  // Recorded before the program starts: a version that was let run once
  // never runs again, even when this process ends before it learns more.
  if (!WriteVersionRecord(paths.version_record, verifier.version())) {
    *reason = "its version cannot be recorded in " +
              base::WideToUtf8(paths.version_record) + " (error " +
              std::to_string(GetLastError()) + ")";
    return false;
  }
  LOG(INFO) << "Running update version " << verifier.version().ToString()
            << ", signed by key " << KeyIdText(key.id);
  return true;
}

void RejectUpdateProgram(const UpdatePaths& paths, const std::string& reason) {
  // An older pair goes first, so that the two files kept always belong
  // together.
  base::DeletePath(paths.rejected_program, false);
  base::DeletePath(paths.rejected_signature, false);
  MoveFileW(paths.program.c_str(), paths.rejected_program.c_str());
  // With no signature file, only the program is kept, and the older rejected signature has already
  // been deleted above.
  if (base::DoesPathExist(paths.program_signature))
    MoveFileW(paths.program_signature.c_str(),
              paths.rejected_signature.c_str());
  LOG(ERROR) << "Update refused, not run: " << reason
             << "; kept as updatePkg.exe.rejected";
}

HANDLE StartSignedUpdateProgram(const UpdatePaths& paths,
                                const UpdateKey& key) {
  std::string reason;
  {
    // The hold lives only in this block, so the program starts while held. The handle is closed
    // before rejection, because a held file cannot be moved.
    const HeldUpdateProgram program(paths.program);
    if (CheckUpdateProgram(program, paths, key, &reason))
      return StartUpdateProgram(paths);
  }
  RejectUpdateProgram(paths, reason);
  return nullptr;
}

}  // namespace app
