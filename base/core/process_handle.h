#ifndef BASE_CORE_PROCESS_HANDLE_H_
#define BASE_CORE_PROCESS_HANDLE_H_

// How the process utilities name a process: by a handle the caller holds,
// or by its id. Kept apart from base/core/process_util.h so that a header
// whose interface only takes a process needs no <windows.h>; the process
// utilities check that the two are the platform's HANDLE and DWORD.

namespace base {

using ProcessHandle = void*;
using ProcessId = unsigned long;

}  // namespace base

#endif  // BASE_CORE_PROCESS_HANDLE_H_
