/*
 * Tests the run-length coder, the coder built on the most frequent byte, and the XOR filter that
 * goes with the latter. Encoded blocks are compared with bytes written out by hand and decoded
 * again, and random data makes the round trip. Damaged blocks have to be refused: one whose input
 * runs out throws -19, while run-length output that exceeds its room returns -1.
 */
#include "foundation/compression.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/errors.h"
#include "test_helpers.h"

using ftest::CodeOf;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Rle(const Bytes& in) { return CRLECompression().Encode(in.data(), static_cast<int32_t>(in.size())); }

Bytes Unrle(const Bytes& coded, int32_t room, int32_t* result = nullptr) {
  // One byte more than the room serves as a guard against writing too far. The size passed to
  // Decode is the room going in and the decoded length coming out.
  Bytes out(static_cast<size_t>(room) + 1, 0xEE);
  int32_t size = room;
  int32_t r = CRLECompression().Decode(coded.data(), static_cast<int32_t>(coded.size()), out.data(), size);
  if (result) *result = r;
  EXPECT_EQ(out[static_cast<size_t>(room)], 0xEE);  // nothing past the room
  out.resize(static_cast<size_t>(size));
  return out;
}

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

}  // namespace

TEST(RleCoder, EncodesRunsAndStretches) {
  const uint8_t A = 'A', B = 'B';
  struct Case { Bytes in, out; };
  Bytes lit128(128);
  for (size_t i = 0; i < 128; ++i) lit128[i] = static_cast<uint8_t>(i);
  Bytes lit128Out{127};
  lit128Out.insert(lit128Out.end(), lit128.begin(), lit128.end());
  // A control byte c below 128 is followed by c + 1 literal bytes; from 128 on, the next byte is
  // repeated c - 126 times. 255 therefore stands for 129 copies, and a run of 130 needs a second
  // block.
  const Case cases[] = {
      {{}, {}},
      {{A}, {0, A}},
      {Repeat(A, 2), {128, A}},
      {Repeat(A, 129), {255, A}},
      {Repeat(A, 130), {255, A, 0, A}},
      {Repeat(A, 131), {255, A, 128, A}},
      {{A, B}, {1, A, B}},
      {{A, A, B}, {128, A, 0, B}},
      {{A, B, B}, {0, A, 128, B}},
      {{A, B, B, B, A}, {0, A, 129, B, 0, A}},
      {lit128, lit128Out},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rle(c.in), c.out);
    EXPECT_EQ(Unrle(c.out, static_cast<int32_t>(c.in.size())), c.in);
  }
}

TEST(RleCoder, RoundTripsRandomBlocksWithinItsBound) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    Bytes in(rng() % 700);
    // One to four byte values make runs and literals mix; with one value the block is a single
    // long run.
    int alphabet = 1 + static_cast<int>(rng() % 4);
    for (auto& b : in) b = static_cast<uint8_t>(rng() % alphabet);
    Bytes coded = Rle(in);
    ASSERT_LE(coded.size(), in.size() + in.size() * 4 / 3 + 1);
    ASSERT_EQ(Unrle(coded, static_cast<int32_t>(in.size())), in);
  }
}

TEST(RleCoder, DecoderRefusesOverflowAndTruncation) {
  int32_t result = 0;
  Bytes out = Unrle({129, 'x'}, 2, &result);  // 3 bytes into room for 2
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, Repeat('x', 2));
  Unrle({2, 'a', 'b', 'c'}, 2, &result);
  EXPECT_EQ(result, -1);
  // 200 asks for 74 copies, which would fit the room, so only the missing byte can cause the
  // refusal.
  EXPECT_EQ(CodeOf([] { Unrle({200}, 100); }), -19);             // run without its byte
  EXPECT_EQ(CodeOf([] { Unrle({5, 'a', 'b'}, 100); }), -19);     // literal cut short
  EXPECT_EQ(CodeOf([] { Unrle({0, 'a', 127}, 100); }), -19);
}

TEST(StCoder, EncodesMostFrequentByteAndBitMap) {
  CStCompression st;
  EXPECT_EQ(st.Encode(nullptr, 0), Bytes{0});
  Bytes zeros(8, 0);
  EXPECT_EQ(st.Encode(zeros.data(), 8), (Bytes{0, 0}));
  Bytes mixed{5, 7, 7, 5, 7, 9, 7, 7, 7, 1};
  Bytes coded = st.Encode(mixed.data(), 10);
  // The 7 occurs most often and comes first. A set bit, counted from the top, marks a position
  // that differs, and those bytes follow in order: 5, 5, 9, 1.
  EXPECT_EQ(coded, (Bytes{7, 0b10010100, 0b01000000, 5, 5, 9, 1}));
  Bytes back(10);
  EXPECT_EQ(st.Decode(coded.data(), static_cast<int32_t>(coded.size()), back.data(), 10), 0);
  EXPECT_EQ(back, mixed);
  Bytes tie{3, 2, 3, 2};  // equally frequent: the lower value
  EXPECT_EQ(st.Encode(tie.data(), 4)[0], 2);
}

TEST(StCoder, DecoderChecksTheBlockAgainstItsLength) {
  CStCompression st;
  Bytes out(16);
  Bytes coded{7, 0xff};  // eight stored bytes promised, none there
  EXPECT_EQ(CodeOf([&] { st.Decode(coded.data(), 2, out.data(), 8); }), -19);
  // Sixteen bytes need a bit map of two, and only one follows the 7.
  EXPECT_EQ(CodeOf([&] { st.Decode(coded.data(), 2, out.data(), 16); }), -19);  // bit map short
  EXPECT_EQ(CodeOf([&] { st.Decode(coded.data(), 0, out.data(), 1); }), -19);
  Bytes ok{7, 0};
  EXPECT_EQ(st.Decode(ok.data(), 2, out.data(), 8), 0);
  EXPECT_EQ(out[7], 7);
}

TEST(StCoder, XorDeltaFilters) {
  std::mt19937 rng(9);
  // Lengths 0 and 1 have no neighbouring pair and must pass through unchanged.
  for (int n : {0, 1, 2, 37}) {
    Bytes b(static_cast<size_t>(n));
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    Bytes orig = b;
    CStCompression::XorDelta(b.data(), n);
    if (n > 1) {
      EXPECT_EQ(b[1], orig[1] ^ orig[0]);
    }
    CStCompression::XorUndelta(b.data(), n);
    EXPECT_EQ(b, orig);
  }
  Bytes same(6, 0x5a);
  // Equal neighbours turn into zeros, which the coder above stores as bit map entries without
  // literals.
  CStCompression::XorDelta(same.data(), 6);
  EXPECT_EQ(same, (Bytes{0x5a, 0, 0, 0, 0, 0}));
}
