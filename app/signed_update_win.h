#ifndef APP_SIGNED_UPDATE_WIN_H_
#define APP_SIGNED_UPDATE_WIN_H_

#include <windows.h>

#include <string>

#include "app/launcher.h"
#include "app/update_signature.h"
#include "base/core/scoped_handle_win.h"

// Update programs that run only when signed by the vendor's key.
//
// The launcher moves "updatePkg.exe.tbd" and its signature
// "updatePkg.exe.tbd.minisig" into place as "updatePkg.exe" and
// "updatePkg.exe.minisig" (PrepareUpdate), then StartSignedUpdateProgram
// opens the program so that nobody can change, replace, rename or delete it,
// checks the bytes read through that handle against the signature and the
// key, checks that its version is higher than the last update's, records the
// version and starts the program, all before the handle is let go: what runs
// is what was checked.
//
// A program that fails any check is not run: it and its signature are kept
// as "updatePkg.exe.rejected" and "updatePkg.exe.rejected.minisig"
// (replacing an older pair), and one log line gives the reason.
//
// The version record ("last_update_version.txt", "a.b.c.d") is replaced
// whole, never written in place. A missing record (no signed update has run
// from this folder) accepts any version. A record that exists but cannot be
// read as a version is damaged: it cannot say which versions are old, so the
// update is accepted with a warning in the log that names the damage, and
// the record is written anew; refusing every update from then on would end
// updates for good, and accepting quietly would hide a downgrade.
//
// Used by the launcher's main thread during the update step.

namespace app {

// What the version record holds.
enum class VersionRecordState { kMissing, kDamaged, kRead };
inline constexpr size_t kMaxVersionRecordBytes = 64;

VersionRecordState ReadVersionRecord(const std::wstring& path,
                                     UpdateVersion* version);
bool WriteVersionRecord(const std::wstring& path, const UpdateVersion& version);

// The update program, opened for reading while others may only read it:
// while the holder lives, the file can be neither written nor renamed,
// replaced or deleted, and a program started from its path runs these bytes.
class HeldUpdateProgram {
 public:
  explicit HeldUpdateProgram(const std::wstring& path);
  HeldUpdateProgram(const HeldUpdateProgram&) = delete;
  HeldUpdateProgram& operator=(const HeldUpdateProgram&) = delete;

  // False when the file could not be opened so (it is missing, or someone
  // has it open for writing or deleting); `open_error` says why.
  bool is_held() const { return file_.is_valid(); }
  DWORD open_error() const { return open_error_; }

  // Feeds the whole file, from its start, to `verifier` and asks for its
  // verdict.
  bool Verify(UpdateVerifier* verifier, std::string* reason) const;

 private:
  base::OwnedHandle file_;
  DWORD open_error_ = 0;
};

// Checks the held program against its signature file and `key` and its
// version against the record, and records its version: true when it may
// run. Otherwise `reason` says why not, and nothing is recorded.
bool CheckUpdateProgram(const HeldUpdateProgram& program,
                        const UpdatePaths& paths,
                        const UpdateKey& key,
                        std::string* reason);

// Keeps a refused program and its signature as the rejected pair and logs
// `reason`.
void RejectUpdateProgram(const UpdatePaths& paths, const std::string& reason);

// Holds, checks and starts the update program (hidden, in the runtime
// folder), or refuses it. Returns the process handle, owned by the caller,
// or null when nothing was started.
HANDLE StartSignedUpdateProgram(const UpdatePaths& paths, const UpdateKey& key);

}  // namespace app

#endif  // APP_SIGNED_UPDATE_WIN_H_
