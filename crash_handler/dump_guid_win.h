#ifndef CRASH_HANDLER_DUMP_GUID_WIN_H_
#define CRASH_HANDLER_DUMP_GUID_WIN_H_

#include <windows.h>

// The GUIDs that name minidumps: made from the system's random source and
// written as text. Free functions; any thread. The texts are made while a
// handler prepares its next dump's name, never after a fault: formatting
// allocates.

namespace crash_handler {

// A random GUID of version 4 (RFC 4122), from the system's random source.
GUID RandomGuid();

// A GUID as "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" (36
// characters, lower case).
void FormatGuidDashed(const GUID& guid, wchar_t (&guid_string)[37]);
// A GUID as 32 upper-case hexadecimal digits, without dashes.
void FormatGuidCompact(const GUID& guid, wchar_t (&guid_string)[33]);

}  // namespace crash_handler

#endif  // CRASH_HANDLER_DUMP_GUID_WIN_H_
