/*
 * Tests a PackBits encoder and decoder in four ways: against codes written out by hand, by round
 * trips, against the decoder in Pillow, and byte for byte against a slow encoder kept here. Chunks
 * calls the encoder until the input is used up, and Decode expands one chunk at a time. The
 * encoder moves the caller's input and output pointers forward and returns the input bytes it
 * used, which may be fewer than it was offered. The random generators have fixed seeds, so a
 * failure can be repeated.
 */
#include "foundation/packbits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "foundation/errors.h"
#include "test_support.h"

namespace {

// The straightforward byte-at-a-time coder the fast one replaced: its codes must come out the
// same, since stored files and undo records hold them.
int32_t OracleEncode(const uint8_t*& inRef, int32_t inCount, uint8_t*& outRef, int32_t outCapacity) {
  // kLiteral means the last code is a literal that can still grow. kLiteralRun means a run code
  // directly follows such a literal and may yet be folded into it. In kBase and kRun there is no
  // open literal, so a single byte starts a new one.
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
    // At least the current byte is always counted. With fewer than 10 output bytes left the limit
    // is zero or less, so equal bytes are taken one by one and coded as literals: 9 bytes give (4
    // - 4) * 128 = 0.
    const uint8_t* stop = limit < inEnd - in ? in + std::max<int64_t>(limit, 1) : inEnd;
    const uint8_t* q = in + 1;
    while (q < stop && *q == b) ++q;
    int64_t r = q - in;

    for (;;) {  // handles one input run, possibly in several codes
      // Stops unless more than two output bytes are free. An open literal, with a run that follows
      // it, is given back by moving both pointers to where it began, so the next call codes that
      // input again. With capacity 3 and two input bytes, the first byte is coded, then taken
      // back, and the result is 0.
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
        // The next input decides whether a pair is folded, and 0xFF is the code of a run of two.
        // For ABBC the output 0 A FF B becomes 2 A B B, and C then extends it to 3 A B B C, five
        // bytes instead of six. The code must be below 126 because adding 2 may not pass 127, the
        // longest literal.
        if (r == 1 && op[-2] == 0xFF && *lastLiteral < 126) {
          // A run of two between literals costs as much as two literal bytes: fold it in.
          *lastLiteral = static_cast<uint8_t>(*lastLiteral + 2);
          op[-2] = op[-1];
          state = *lastLiteral == 127 ? kBase : kLiteral;
        } else {
          // The run stays as it is and the literal before it is closed. No input is used yet; the
          // loop goes round again with the new state.
          state = kRun;
        }
        continue;
      }
      if (r > 1) {
        state = state == kLiteral ? kLiteralRun : kRun;
        // One code covers at most 128 equal bytes, so a longer run is split: 300 becomes 128, 128
        // and 44. If a single byte is left over, as with 129, it goes on to the literal branch.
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
        // Code 127 stands for 128 bytes, the most a literal can hold. Leaving kLiteral also keeps
        // the finished literal from being taken back when the output fills up.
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

using Bytes = std::vector<uint8_t>;

// Codes the whole input with the given capacity per call, as the chunked packer does.
std::vector<Bytes> Chunks(const Bytes& in, int32_t capacity) {
  std::vector<Bytes> chunks;
  const uint8_t* p = in.data();
  int32_t left = static_cast<int32_t>(in.size());
  while (left > 0) {
    Bytes out(static_cast<size_t>(capacity));
    uint8_t* op = out.data();
    // The encoder moves p itself, so only the remaining count is updated here. The output pointer
    // ends just past the last code, which gives the chunk its size.
    int32_t used = PackBitsEncode(p, std::min(left, 16384), op, capacity);
    EXPECT_GT(used, 0);
    // A call that uses no input would otherwise repeat for ever.
    if (used <= 0) break;
    left -= used;
    out.resize(static_cast<size_t>(op - out.data()));
    chunks.push_back(out);
  }
  return chunks;
}

Bytes Decode(const Bytes& coded, int32_t limit) {
  Bytes out(static_cast<size_t>(limit));
  uint8_t* op = out.data();
  int32_t n = PackBitsDecode(coded.data(), static_cast<int32_t>(coded.size()), op, limit);
  EXPECT_EQ(op - out.data(), n);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Rows like a scanned page: long white stretches, dark strokes, a little noise at edges.
Bytes ScanRow(std::mt19937& rng, size_t width) {
  Bytes row(width, 255);
  for (size_t x = 0; x < width;) {
    x += rng() % 60;
    size_t len = 1 + rng() % 12;
    // About a third of the stroke bytes are random and the rest are 0, so short runs and literals
    // alternate. The width test cuts a stroke at the end of the row.
    for (size_t k = 0; k < len && x + k < width; ++k) row[x + k] = static_cast<uint8_t>(rng() % 3 ? 0 : rng());
    x += len;
  }
  return row;
}

}  // namespace

TEST(PackBits, FoldsShortRunsAndSplitsLongOnes) {
  Bytes abbc{'A', 'B', 'B', 'C'};
  EXPECT_EQ(Chunks(abbc, 16384), std::vector<Bytes>{Bytes({3, 'A', 'B', 'B', 'C'})});
  // The first call takes 16384 bytes, which is 128 runs of 128 at two bytes each, hence 256 bytes
  // of code. The second gets the remaining 3616.
  auto twenty = Chunks(Bytes(20000, 7), 16384);
  ASSERT_EQ(twenty.size(), 2u);
  ASSERT_EQ(twenty[0].size(), 256u);
  for (size_t i = 0; i < 256; i += 2) {
    EXPECT_EQ(twenty[0][i], 0x81);
    EXPECT_EQ(twenty[0][i + 1], 7);
  }
  EXPECT_EQ(Decode(twenty[1], 16384), Bytes(3616, 7));
  EXPECT_EQ(Chunks(Bytes{9}, 100), std::vector<Bytes>{Bytes({0, 9})});
  EXPECT_EQ(Chunks(Bytes{9, 9}, 100), std::vector<Bytes>{Bytes({0xFF, 9})});
}

TEST(PackBits, IncompressibleInputStopsEarlyWithinTheCapacity) {
  std::mt19937 rng(1);
  Bytes noise(40000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  // A full literal spends 129 bytes on 128, so 16384 bytes of noise do not fit into 16384 bytes of
  // output and the encoder has to stop before the end of its input.
  auto chunks = Chunks(noise, 16384);
  Bytes back;
  for (const auto& c : chunks) {
    EXPECT_LE(c.size(), 16384u);
    Bytes part = Decode(c, 16384);
    back.insert(back.end(), part.begin(), part.end());
  }
  EXPECT_GT(chunks.size(), 2u);
  EXPECT_EQ(back, noise);
}

TEST(PackBits, RoundTripsAndAgreesWithAnOutsideDecoder) {
  std::mt19937 rng(2);
  std::vector<Bytes> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(ScanRow(rng, 1 + rng() % 3000));
  for (int i = 0; i < 40; ++i) {
    Bytes r(1 + rng() % 500);
    int alphabet = 1 + static_cast<int>(rng() % 3);
    for (auto& b : r) b = static_cast<uint8_t>(rng() % alphabet);
    rows.push_back(r);
  }
  std::string script =
      "import sys\nfrom PIL import Image\n"
      "data = sys.stdin.buffer.read()\n"
      "out = []\n"
      "while data:\n"
      "  n = int.from_bytes(data[0:4], 'little'); m = int.from_bytes(data[4:8], 'little')\n"
      "  im = Image.frombytes('L', (n, 1), data[8:8 + m], 'packbits', 'L')\n"
      "  out.append(im.tobytes()); data = data[8 + m:]\n"
      "sys.stdout.buffer.write(b''.join(out).hex().encode())\n";
  std::string input;
  Bytes all;
  for (const auto& row : rows) {
    auto chunks = Chunks(row, 16384);
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(Decode(chunks[0], static_cast<int32_t>(row.size())), row);
    // Each row goes to the script as two little-endian 32-bit numbers, the plain and the coded
    // length, followed by the coded bytes.
    for (uint32_t v : {static_cast<uint32_t>(row.size()), static_cast<uint32_t>(chunks[0].size())})
      for (int k = 0; k < 4; ++k) input += static_cast<char>(v >> (8 * k));
    input.append(chunks[0].begin(), chunks[0].end());
    all.insert(all.end(), row.begin(), row.end());
  }
  // The skip comes after the loop, so the round trips are checked even where Pillow is not
  // installed.
  if (!lumitest::PythonHas({"PIL"})) GTEST_SKIP() << "oracle not installed: /usr/bin/python3 with PIL";
  auto hex = lumitest::RunPython(script, {}, input);
  ASSERT_TRUE(hex);
  std::string expect;
  static const char kHex[] = "0123456789abcdef";
  for (uint8_t b : all) expect += {kHex[b >> 4], kHex[b & 15]};
  EXPECT_EQ(*hex, expect);
}

TEST(PackBits, DecoderBoundsItsInputAndOutput) {
  EXPECT_EQ(Decode({0x80, 1, 'x', 'y'}, 10), (Bytes{'x', 'y'}));  // -128 is skipped
  // 0xFD is -3, a run of four, of which the limit lets two through.
  EXPECT_EQ(Decode({0xFD, 'z'}, 2), (Bytes{'z', 'z'}));            // cut by the limit
  EXPECT_EQ(Decode({3, 'a', 'b', 'c', 'd', 0xFF, 'e'}, 3), (Bytes{'a', 'b', 'c'}));
  // In turn: a literal that promises six bytes and has one, a run code without its byte, and a
  // good literal followed by a run code without its byte.
  for (const Bytes& bad : {Bytes{5, 'a'}, Bytes{0xFE}, Bytes{0, 'a', 0x90}}) {
    try {
      Decode(bad, 100);
      ADD_FAILURE() << "accepted a truncated block";
    } catch (const LException& e) {
      EXPECT_EQ(e.Code(), ErrCode::kBadFormat);
    }
  }
}

TEST(PackBits, CodesExactlyAsTheByteAtATimeCoder) {
  std::mt19937 rng(3);
  std::vector<Bytes> inputs;
  for (int i = 0; i < 30; ++i) inputs.push_back(ScanRow(rng, 1 + rng() % 20000));
  for (int i = 0; i < 60; ++i) {
    // Few symbols give runs of every length, literals ending at 127 and 128, folded pairs.
    Bytes r(1 + rng() % 5000);
    const int alphabet = 1 + static_cast<int>(rng() % 4);
    const int stretch = 1 + static_cast<int>(rng() % 300);
    uint8_t b = 0;
    for (auto& v : r) {
      if (rng() % stretch == 0) b = static_cast<uint8_t>(rng() % alphabet);
      v = rng() % 3 ? b : static_cast<uint8_t>(rng());
    }
    inputs.push_back(r);
  }
  // Neighbouring bytes always differ here, even where 255 wraps to 0, so this input consists of
  // literals that fill up at 128 bytes.
  Bytes rising(3000);
  for (size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<uint8_t>(i);
  inputs.push_back(rising);
  inputs.push_back(Bytes(16384, 0));
  for (const Bytes& in : inputs) {
    // The small capacities reach the early stop and the taking back of literals; at 9 and 3 runs
    // are no longer counted at all.
    const auto capacities = {16384, 300, 40, 17, 9, 3, static_cast<int>(rng() % 2000)};
    for (int32_t capacity : capacities) {
      for (int32_t count : {static_cast<int32_t>(in.size()), static_cast<int32_t>(rng() % in.size())}) {
        // Sized to the capacity: a write past it is an overflow the sanitizer reports.
        Bytes want(static_cast<size_t>(capacity)), got(want.size());
        const uint8_t *wi = in.data(), *gi = in.data();
        uint8_t *wo = want.data(), *go = got.data();
        const int32_t wn = OracleEncode(wi, count, wo, capacity);
        const int32_t gn = PackBitsEncode(gi, count, go, capacity);
        ASSERT_EQ(gn, wn) << "capacity " << capacity << " count " << count;
        ASSERT_EQ(go - got.data(), wo - want.data());
        // Equal counts are not enough: the input pointer must also stop at the same byte, since
        // the caller goes on from there.
        ASSERT_EQ(gi, wi);
        want.resize(static_cast<size_t>(wo - want.data()));
        got.resize(want.size());
        ASSERT_EQ(got, want) << "capacity " << capacity << " count " << count;
      }
    }
  }
}
