/*
 * Builds a message in the writer's fixed buffer and sends it to standard error. Text and digits
 * are appended until kCapacity is reached, and anything past that is dropped. Write then hands the
 * bytes gathered so far to WriteToStandardError.
 */
#include "base/core/fault_safe_writer.h"

#include <windows.h>

namespace base {

bool WriteToStandardError(const char* text, size_t length) {
  const HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
  // A process without standard error gets a null or invalid handle here, and nothing is attempted.
  if (!standard_error || standard_error == INVALID_HANDLE_VALUE)
    return false;
  // Large texts go out in pieces that a DWORD can count.
  while (length > 0) {
    const DWORD piece =
        length > MAXDWORD ? MAXDWORD : static_cast<DWORD>(length);
    DWORD written = 0;
    // A call that reports zero bytes written counts as failure, since retrying it could loop
    // forever.
    if (!WriteFile(standard_error, text, piece, &written, nullptr) ||
        written == 0) {
      return false;
    }
    text += written;
    length -= written;
  }
  return true;
}

FaultSafeWriter& FaultSafeWriter::Append(const char* text) {
  while (*text && length_ < kCapacity)
    buffer_[length_++] = *text++;
  return *this;
}

FaultSafeWriter& FaultSafeWriter::AppendHex(uint64_t value) {
  Append("0x");
  AppendDigits(value, 16);
  return *this;
}

FaultSafeWriter& FaultSafeWriter::AppendDecimal(uint64_t value) {
  AppendDigits(value, 10);
  return *this;
}

void FaultSafeWriter::AppendDigits(uint64_t value, unsigned radix) {
  char digits[20];  // Enough for 2^64 - 1 in decimal.
  size_t count = 0;
  do {
    // Digits come out lowest first: 255 in radix 16 gives 'f','f', and 10 in radix 10 gives
    // '0','1'.
    digits[count++] = "0123456789abcdef"[value % radix];
    value /= radix;
  } while (value != 0);
  // Copies the digits back in reverse, so the most significant comes first, stopping at kCapacity.
  while (count > 0 && length_ < kCapacity)
    buffer_[length_++] = digits[--count];
}

bool FaultSafeWriter::Write() const {
  return WriteToStandardError(buffer_, length_);
}

}  // namespace base
