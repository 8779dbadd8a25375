/*
 * Checks whether a text has the shape of a decimal number and raises integers to integer powers;
 * neither function keeps state. The power takes the cheapest exact way its base or exponent allows
 * and falls back to floating point.
 */
#include "engine/eps/number_text.h"

#include <cmath>

bool IsNumberText(const char* text) {
  if (!text) return false;
  int32_t digits = 0;
  bool minus = false, point = false, exponent = false;
  for (const char* p = text; *p; ++p) {
    const char ch = *p;
    if (ch == '-') {
      if (minus) return false;
      minus = true;
    } else if (ch == '.') {
      if (exponent || point) return false;
      point = true;
    } else if (ch == 'E' || ch == 'e') {
      if (exponent || digits == 0) return false;
      exponent = true;
      // The exponent is a part of its own, with its own minus and its own need for a digit: 1e-5
      // passes, 1e fails.
      minus = false;
      digits = 0;
    } else if (ch >= '0' && ch <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return digits > 0;
}

int32_t IntPower(int32_t base, int32_t exponent) {
  auto shift = [&](int32_t bitsPerDigit) -> int32_t {
    const int64_t bits = int64_t{bitsPerDigit} * exponent;
    // Past 31 bits the value does not fit; callers stay below.
    if (bits < 0 || bits > 31) return 0;
    return static_cast<int32_t>(uint32_t{1} << bits);
  };
  switch (base) {
    case 2:
      return shift(1);
    case 4:
      return shift(2);
    case 8:
      return shift(3);
    case 16:
      return shift(4);
    case 10: {
      static constexpr int32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
      return exponent >= 0 && exponent <= 9 ? kPowers[exponent] : 0;
    }
    default:
      break;
  }
  const int64_t b = base;
  switch (exponent) {
    case 0:
      return 1;
    case 1:
      return base;
    case 2:
      // The cast keeps the low 32 bits, so a square that is too large wraps here instead of giving
      // 0.
      return static_cast<int32_t>(static_cast<uint32_t>(b * b));
    case 3:
      return static_cast<int32_t>(static_cast<uint32_t>(b * b * b));
    case 4: {
      const uint32_t square = static_cast<uint32_t>(b * b);
      return static_cast<int32_t>(square * square);
    }
    default:
      break;
  }
  const double v = std::pow(double(base), double(exponent));
  // Out of range gives 0 as it does for the table: 26^6 is 308915776 and fits, 26^7 is 8031810176
  // and does not.
  if (!(v == v) || std::fabs(v) >= 2147483648.0) return 0;
  return static_cast<int32_t>(v);
}
