#include "foundation/packbits.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"

int32_t PackBitsEncode(const uint8_t*& inRef, int32_t inCount, uint8_t*& outRef, int32_t outCapacity) {
  enum State { kBase, kLiteral, kRun, kLiteralRun };
  const uint8_t* const inStart = inRef;
  const uint8_t* in = inRef;
  const uint8_t* const inEnd = in + std::max(inCount, 0);
  uint8_t* op = outRef;
  uint8_t* const oend = op + std::max(outCapacity, 0);
  uint8_t* lastLiteral = nullptr;       // code byte of the literal being extended
  const uint8_t* literalInput = nullptr;  // where that literal's input began
  State state = kBase;

  while (in < inEnd) {
    const uint8_t b = *in;
    // A run is counted only as far as its codes (two bytes per 128) can fit.
    const int64_t limit = ((oend - op) / 2 - 4) * 128;
    const uint8_t* stop = limit < inEnd - in ? in + std::max<int64_t>(limit, 1) : inEnd;
    const uint8_t* q = in + 1;
    while (q < stop && *q == b) ++q;
    int64_t r = q - in;

    for (;;) {  // handles one input run, possibly in several codes
      if (op + 2 >= oend) {
        if (state == kLiteral || state == kLiteralRun) {
          in = literalInput;
          op = lastLiteral;
        }
        inRef = in;
        outRef = op;
        return static_cast<int32_t>(in - inStart);
      }
      if (state == kLiteralRun) {
        if (r == 1 && op[-2] == 0xFF && *lastLiteral < 126) {
          // A run of two between literals costs as much as two literal bytes: fold it in.
          *lastLiteral = static_cast<uint8_t>(*lastLiteral + 2);
          op[-2] = op[-1];
          state = *lastLiteral == 127 ? kBase : kLiteral;
        } else {
          state = kRun;
        }
        continue;
      }
      if (r > 1) {
        state = state == kLiteral ? kLiteralRun : kRun;
        if (r > 128) {
          *op++ = static_cast<uint8_t>(-127);
          *op++ = b;
          r -= 128;
          in += 128;
          continue;
        }
        *op++ = static_cast<uint8_t>(-(r - 1));
        *op++ = b;
        in += r;
        break;
      }
      if (state == kLiteral) {
        ++*lastLiteral;
        *op++ = b;
        if (*lastLiteral == 127) state = kBase;
      } else {
        lastLiteral = op;
        literalInput = in;
        *op++ = 0;
        *op++ = b;
        state = kLiteral;
      }
      in += 1;
      break;
    }
  }
  inRef = in;
  outRef = op;
  return static_cast<int32_t>(in - inStart);
}

int32_t PackBitsDecode(const uint8_t* coded, int32_t codedLength, uint8_t*& out, int32_t outLimit) {
  int32_t produced = 0;
  int32_t i = 0;
  while (i < codedLength && produced < outLimit) {
    const auto c = static_cast<int8_t>(coded[i++]);
    const int32_t room = outLimit - produced;
    if (c >= 0) {
      const int32_t n = c + 1;
      if (i + n > codedLength) throw LException(ErrCode::kBadFormat, "packed literal runs past its chunk");
      const int32_t k = std::min(n, room);
      std::memcpy(out, coded + i, static_cast<size_t>(k));
      out += k;
      produced += k;
      i += n;
    } else if (c != -128) {
      if (i >= codedLength) throw LException(ErrCode::kBadFormat, "packed run without its byte");
      const int32_t k = std::min(1 - c, room);
      std::memset(out, coded[i++], static_cast<size_t>(k));
      out += k;
      produced += k;
    }
  }
  return produced;
}
