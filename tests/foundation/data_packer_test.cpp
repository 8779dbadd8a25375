/*
 * Tests the run-length packer, which cuts data into chunks that each carry a four-byte coded
 * length, and the stream form of bit arrays, whose words are stored in such chunks. Most tests
 * pack into a memory stream, rewind it and unpack, then compare the bytes. The refusal tests feed
 * handmade bytes and check the error code, and for bit arrays also that the target is unchanged.
 */
#include "foundation/data_packer.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/bit_array.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "test_helpers.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ftest::StreamBytes;
using ftest::StreamOf;

// Unpacks the stored bytes into a buffer of count bytes and returns the error code that results.
int32_t UnpackCode(const Bytes& stored, int32_t count) {
  LHandleStream s = StreamOf(stored);
  Bytes out(static_cast<size_t>(count));
  return ftest::CodeOf([&] { LDataPacker().Unpack(s, out.data(), count); });
}

}  // namespace

TEST(LDataPacker, ChunksInEitherByteOrder) {
  LHandleStream empty;
  // Packing nothing writes no chunk length either, so unpacking nothing reads nothing and may be
  // given a null target.
  LDataPacker().Pack("x", 0, empty);
  EXPECT_EQ(empty.GetLength(), 0);
  LDataPacker().Unpack(empty, nullptr, 0);

  for (bool big : {false, true}) {
    LHandleStream s;
    s.SetSwapBytes(big);
    Bytes same(20000, 0x42);
    LDataPacker().Pack(same.data(), 20000, s);
    Bytes b = StreamBytes(s);
    // First chunk: 128 pairs (256 bytes) for 16384 bytes; then 29 pairs for the 3616 left.
    ASSERT_EQ(b.size(), 4u + 256 + 4 + 58);
    // The length's bytes are 00 01 00 00 in little-endian form and 00 00 01 00 in big-endian form,
    // so the 1 moves from offset 1 to 2.
    EXPECT_EQ(b[big ? 2 : 1], 1);  // 256 = 0x100
    s.SetPosition(0, kStreamFromStart);
    Bytes back(20000);
    LDataPacker().Unpack(s, back.data(), 20000);
    EXPECT_EQ(back, same);
  }
}

TEST(LDataPacker, RoundTripsRowsOfEveryDepth) {
  std::mt19937 rng(8);
  for (int16_t depth : {1, 8, 16, 32}) {
    for (int round = 0; round < 10; ++round) {
      // Rounded down to a multiple of 4 so that a row holds whole 32-bit pixels. The largest,
      // 69996 bytes, needs more than four chunks of 16384.
      const int32_t bytes = static_cast<int32_t>(rng() % 70000) / 4 * 4;
      Bytes row(static_cast<size_t>(bytes));
      // Each fourth byte is 255; about three quarters of the others are 0 and the rest random,
      // which mixes runs with literals.
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : rng() % 4 ? 0 : rng());
      LHandleStream s;
      LImageDataPacker(depth).Pack(row.data(), bytes, s);
      s.SetPosition(0, kStreamFromStart);
      // Filled with 0xEE so that bytes Unpack fails to write show up in the comparison.
      Bytes back(row.size(), 0xEE);
      LImageDataPacker(depth).Unpack(s, back.data(), bytes);
      ASSERT_EQ(back, row) << depth;
      ASSERT_EQ(s.GetPosition(), s.GetLength());
    }
  }
}

// Pieces code as their bytes put together do: chunks that cross pieces, and incompressible
// stretches that end a chunk early, so that later chunks start inside a piece.
TEST(LDataPacker, PiecesPackAsTheirBytesTogether) {
  std::mt19937 rng(3);
  Bytes all(90000);
  // Blocks of 5000 bytes alternate between runs of 300 equal bytes, which pack well, and random
  // bytes, which do not.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i / 5000 % 2 ? rng() : (i / 300) % 3);
  // Cut positions: none gives a single piece, the repeated 29 gives an empty piece, and 89999
  // leaves one byte for the last.
  const std::vector<std::vector<size_t>> cuts = {
      {}, {30}, {16384}, {1, 2, 3}, {29, 29, 40000}, {7000, 14000, 21000, 28000, 35000, 42000, 49000, 89999}};
  LHandleStream whole;
  LDataPacker().Pack(all.data(), static_cast<int32_t>(all.size()), whole);
  for (const auto& at : cuts) {
    std::vector<LDataPacker::SPiece> pieces;
    size_t from = 0;
    for (const size_t cut : at) {
      // A piece only points into the data, so the vector must stay alive and unchanged until
      // PackPieces returns.
      pieces.push_back({all.data() + from, static_cast<int64_t>(cut - from)});
      from = cut;
    }
    pieces.push_back({all.data() + from, static_cast<int64_t>(all.size() - from)});
    LHandleStream s;
    LDataPacker::PackPieces(pieces, s);
    EXPECT_EQ(StreamBytes(s), StreamBytes(whole)) << at.size() << " cuts";
  }
}

TEST(LDataPacker, RefusesDamagedChunks) {
  // The length is checked before the coded bytes are read: both this stream and the next end right
  // after it, yet only the one over the limit gets the limit's own code.
  EXPECT_EQ(UnpackCode({0x41, 0x41, 0, 0}, 10), 0x61737274);  // 16705 > 16640
  EXPECT_EQ(UnpackCode({0x00, 0x41, 0, 0}, 10), -19);        // 16640 is allowed, but not there
  EXPECT_EQ(UnpackCode({4, 0, 0}, 10), -19);                  // length cut
  EXPECT_EQ(UnpackCode({4, 0, 0, 0, 3, 'a'}, 10), -19);       // coded bytes cut
  // The count byte 3 announces four literals, but the chunk has one byte left.
  EXPECT_EQ(UnpackCode({2, 0, 0, 0, 3, 'a'}, 10), -50);       // literal runs past its chunk
  EXPECT_EQ(UnpackCode({2, 0, 0, 0, 0xFF, 'a'}, 10), -19);    // two bytes made, eight missing
  Bytes limit{0x01, 0x41, 0, 0};  // exactly 16641
  EXPECT_EQ(UnpackCode(limit, 10), 0x61737274);
}

TEST(CBitArrayStream, WritesOnlyTheSetSpanAndReadsItBack) {
  CBitArray none(70);
  LHandleStream s;
  none.Write(s);
  EXPECT_EQ(StreamBytes(s), (Bytes{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 70, 0, 0, 0}));
  s.SetPosition(0, kStreamFromStart);
  CBitArray back(3);
  // Starts with bits set, so the read must clear them as well as change the size.
  back.SetRange(0, 3);
  back.Read(s);
  EXPECT_EQ(back.GetCount(), 70);
  EXPECT_TRUE(back.IsEmpty());

  for (bool big : {false, true}) {
    CBitArray a(1000);
    a.SetRange(100, 140);
    a.SetRange(700, 700);
    LHandleStream t;
    t.SetSwapBytes(big);
    a.Write(t);
    t.SetPosition(0, kStreamFromStart);
    CBitArray b(5);
    b.Read(t);
    EXPECT_EQ(b.GetCount(), 1000);
    EXPECT_EQ(b.CountDifferences(a), 0);
    EXPECT_EQ(b.FirstSet(), 100);
    EXPECT_EQ(b.LastSet(), 700);
    EXPECT_EQ(b.CountBits(true), 41);
  }
}

TEST(CBitArrayStream, RefusesFormsThatDoNotAgree) {
  // Returns 1 when the read is accepted, which matches none of the expected codes. On refusal the
  // array must still have its 8 bits with one set.
  auto code = [](const Bytes& b) {
    LHandleStream s = StreamOf(b);
    CBitArray a(8);
    a.SetRange(2, 2);
    try {
      a.Read(s);
    } catch (const CodedError& e) {
      EXPECT_EQ(a.GetCount(), 8);  // untouched
      EXPECT_EQ(a.CountBits(true), 1);
      return e.Code();
    }
    return 1;
  };
  // The form is first set bit, last set bit and bit count, four bytes each, then the packed words.
  // Here bit 40 lies outside 32 bits.
  EXPECT_EQ(code({5, 0, 0, 0, 40, 0, 0, 0, 32, 0, 0, 0}), -50);  // last set past the count
  EXPECT_EQ(code({9, 0, 0, 0, 3, 0, 0, 0, 32, 0, 0, 0}), -50);   // last before first
  EXPECT_EQ(code({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}), -50);
  EXPECT_EQ(code({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x7f}), -50);  // too many bits
  EXPECT_EQ(code({3, 0, 0, 0, 3, 0, 0, 0, 32, 0, 0, 0}), -19);  // words missing
  EXPECT_EQ(code({3, 0, 0, 0, 3, 0}), -19);
  // Words that carry bits past the count are cut to it.
  LHandleStream s = StreamOf({0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF});
  // After first 0, last 0 and count 4 comes a chunk of two coded bytes: 0xFD, 0xFF is a run of 257
  // - 253 = 4 bytes of 0xFF, so 32 set bits arrive for an array of 4.
  CBitArray a(0);
  a.Read(s);
  EXPECT_EQ(a.CountBits(true), 4);
  // Growing would bring leftover bits above the old count into view; the count stays 4 because the
  // read cleared them.
  a.SetSize(32);
  EXPECT_EQ(a.CountBits(true), 4);
}
