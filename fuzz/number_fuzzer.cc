// Number parsing of foreign text: every parser, narrow and wide, and the
// round trip through the formatters of what parsed.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/number_conversions.h"
#include "base/core/string_util.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::Require;

// Compares bit patterns, so 0.0 and -0.0 count as different, while any two NaNs count as equal
// because NaN never equals itself.
bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Each byte becomes one wide unit, so byte 0xE9 becomes U+00E9 rather than part of a decoded
  // UTF-8 sequence.
  const std::wstring wide = fuzz::Widened(text);

  int int_value = 0;
  const bool is_int = base::ParseInt(text, &int_value);
  int wide_int = 0;
  // The outputs must match even when parsing fails, so both forms must leave the output the same
  // on failure too.
  Require(base::ParseInt(wide, &wide_int) == is_int && wide_int == int_value,
          "narrow and wide ParseInt agree");
  if (is_int) {
    int again = 0;
    // The round trip starts from the parsed value, not the input text, so inputs spelled
    // differently from the formatter's form still get checked.
    Require(base::ParseInt(base::FormatInt(int_value), &again) &&
                again == int_value,
            "FormatInt reads back");
  }

  int64_t int64_value = 0;
  const bool is_int64 = base::ParseInt64(text, &int64_value);
  int64_t wide_int64 = 0;
  Require(base::ParseInt64(wide, &wide_int64) == is_int64 &&
              wide_int64 == int64_value,
          "narrow and wide ParseInt64 agree");
  if (is_int64) {
    int64_t again = 0;
    Require(base::ParseInt64(base::FormatInt64(int64_value), &again) &&
                again == int64_value,
            "FormatInt64 reads back");
    // The formatting results are thrown away; these calls only run the formatters on every
    // non-negative value that parsed.
    if (int64_value >= 0) {
      base::FormatByteCount(int64_value, base::ChooseDataUnits(int64_value),
                            true);
      base::FormatByteRate(int64_value, base::DATA_UNITS_KILOBYTE, false);
    }
  }

  int hex_value = 0;
  const bool is_hex = base::ParseHexInt(text, &hex_value);
  int wide_hex = 0;
  Require(base::ParseHexInt(wide, &wide_hex) == is_hex && wide_hex == hex_value,
          "narrow and wide ParseHexInt agree");

  double double_value = 0;
  const bool is_double = base::ParseDouble(text, &double_value);
  double wide_double = 0;
  // Unlike the integer checks, the values are compared only when parsing succeeded.
  Require(base::ParseDouble(wide, &wide_double) == is_double &&
              (!is_double || SameDouble(wide_double, double_value)),
          "narrow and wide ParseDouble agree");
  // Infinities and NaN are skipped, so only finite values must read back.
  if (is_double && std::isfinite(double_value)) {
    double again = 0;
    Require(base::ParseDouble(base::FormatDouble(double_value), &again) &&
                SameDouble(again, double_value),
            "FormatDouble reads back");
  }

  std::vector<uint8_t> bytes;
  if (base::DecodeHex(text, &bytes)) {
    std::string upper = text;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'f')
        c = static_cast<char>(c - 'a' + 'A');
    }
    // The encoder must write uppercase digits, so "0a" decodes to {0x0A} and must encode to "0A".
    Require(base::EncodeHex(bytes.data(), bytes.size()) == upper,
            "decoded hex encodes back");
  }
  std::vector<uint8_t> wide_bytes;
  // The wide result is not compared; this call only runs the wide decoder.
  base::DecodeHex(wide, &wide_bytes);
  return 0;
}
