/*
 * Pins down the byte format of CODEDBUFFER and its behaviour at the edges of its block. Numbers
 * take one, two or five bytes, strings carry their length as such a number, and bytes below 32 are
 * left for tags. Size is the position for writing and reading alike, so a buffer that was just
 * written needs Rewind before it is read. The tests also fix who frees a block, how a growable
 * buffer enlarges it, and how overflow and reading too far are reported.
 */
#include "engine/core/coded_buffer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Valid only while nothing has overflowed: a fixed buffer's Size goes on past its capacity, and
// this would then copy bytes beyond the block.
Bytes Written(const CODEDBUFFER& b) { return Bytes(b.Start(), b.Start() + b.Size()); }

Bytes NumberBytes(int32_t v) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  b.PutNumber(v);
  return Written(b);
}

// Reads from a copy of exactly these bytes, so that any read past them is caught.
struct Reader {
  explicit Reader(const Bytes& bytes)
      : block(bytes.empty() ? nullptr : static_cast<uint8_t*>(std::malloc(bytes.size()))) {
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    // An empty vector gives a null block of length 0, which is how the "nothing left" case is set
    // up.
    buffer.Attach(block, static_cast<int32_t>(bytes.size()));
  }
  ~Reader() {
    // The buffer has to let go of the block before it is freed, because the buffer member is
    // destroyed only after this body has run.
    buffer.Reset();
    std::free(block);
  }
  uint8_t* block;
  CODEDBUFFER buffer;
};

TEST(CodedBufferNumbers, CodeAndReadBack) {
  struct Case {
    int32_t v;
    Bytes bytes;
  };
  // The values sit on both sides of each change of form. From -107 to 107 the byte is v + 139. Up
  // to 1131 the pair holds v - 108: 500 leaves 392 = 1 * 256 + 136, giving 247 + 1 and 136.
  // Negative values do the same from 251, so -1000 leaves 892 = 3 * 256 + 124, giving 254 and 124.
  // The rest is 255 and four bytes, high byte first: 1132 is 4 * 256 + 108.
  const Case cases[] = {{0, {139}},
                        {107, {246}},
                        {-107, {32}},
                        {108, {247, 0}},
                        {500, {248, 136}},
                        {1000, {250, 124}},
                        {1131, {250, 255}},
                        {-108, {251, 0}},
                        {-1000, {254, 124}},
                        {-1131, {254, 255}},
                        {1132, {255, 0, 0, 4, 108}},
                        {-1132, {255, 255, 255, 251, 148}},
                        {100000, {255, 0, 1, 134, 160}},
                        {std::numeric_limits<int32_t>::max(), {255, 127, 255, 255, 255}},
                        {std::numeric_limits<int32_t>::min(), {255, 128, 0, 0, 0}}};
  for (const auto& c : cases) {
    EXPECT_EQ(NumberBytes(c.v), c.bytes) << c.v;
    Reader r(c.bytes);
    EXPECT_EQ(r.buffer.GetNumber(), c.v);
    // Reading must use up exactly the bytes of one number, or the next one in a stream would start
    // in the wrong place.
    EXPECT_EQ(r.buffer.Size(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_FALSE(r.buffer.ReadPastEnd());
  }
  // In one stream, where every value but the first meets a buffer with room to spare.
  CODEDBUFFER all;
  all.SetGrowable(1);
  Bytes expected;
  for (const auto& c : cases) {
    all.PutNumber(c.v);
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
  }
  EXPECT_EQ(Written(all), expected);
  Reader r(expected);
  for (const auto& c : cases) EXPECT_EQ(r.buffer.GetNumber(), c.v);
  EXPECT_FALSE(r.buffer.ReadPastEnd());
}

TEST(CodedBufferNumbers, AgreeWithAnIndependentCharstringCoder) {
  // The comparison needs a Python with fontTools; the values travel as arguments and our stream as
  // hex on standard input.
  LUMI_REQUIRE_PYTHON("fontTools");
  const int32_t values[] = {0,
                            107,
                            -107,
                            108,
                            -108,
                            1131,
                            -1131,
                            1132,
                            -1132,
                            32767,
                            -32768,
                            std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min()};
  std::vector<std::string> args;
  CODEDBUFFER ours;
  ours.SetGrowable(1);
  for (int32_t v : values) {
    args.push_back(std::to_string(v));
    ours.PutNumber(v);
  }
  // Their encoding of each value, then their decoding of our whole stream.
  const std::string script = R"(
import sys
from fontTools.misc import psCharStrings as p
print(' '.join(p.encodeIntT1(int(a)).hex() for a in sys.argv[1:]))
cs = p.T1CharString(bytecode=bytes.fromhex(sys.stdin.read().strip()))
cs.decompile()
print(' '.join(str(v) for v in cs.program))
)";
  std::ostringstream hex;
  // The cast keeps a byte from being printed as a character, and the leading zero keeps two digits
  // per byte, which fromhex needs.
  for (uint8_t b : Written(ours)) hex << std::hex << (b < 16 ? "0" : "") << int(b);
  auto out = lumitest::RunPython(script, args, hex.str());
  ASSERT_TRUE(out.has_value());
  std::istringstream lines(*out);
  std::string theirBytes, theirValues;
  std::getline(lines, theirBytes);
  std::getline(lines, theirValues);

  std::ostringstream expectedBytes, expectedValues;
  for (size_t i = 0; i < std::size(values); ++i) {
    if (i) expectedBytes << ' ', expectedValues << ' ';
    for (uint8_t b : NumberBytes(values[i])) expectedBytes << std::hex << (b < 16 ? "0" : "") << int(b);
    expectedValues << std::dec << values[i];
  }
  EXPECT_EQ(theirBytes, expectedBytes.str());
  EXPECT_EQ(theirValues, expectedValues.str());

  // The third direction: their bytes, two hex digits at a time, go through our own reader.
  std::istringstream theirHex(theirBytes);
  std::string word;
  for (int32_t v : values) {
    theirHex >> word;
    Bytes bytes;
    for (size_t i = 0; i + 1 < word.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoi(word.substr(i, 2), nullptr, 16)));
    Reader r(bytes);
    EXPECT_EQ(r.buffer.GetNumber(), v);
  }
}

// The smallest one-byte number, -107, is coded as 32, so bytes 0 to 31 never begin a number and
// GetNumber can hand them back unchanged.
TEST(CodedBufferNumbers, TagBytesReadBackAsThemselves) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  for (int t = 0; t < 32; ++t) b.PutByte(t);
  b.Rewind();
  for (int t = 0; t < 32; ++t) EXPECT_EQ(b.GetNumber(), t);
}

TEST(CodedBufferStrings, LengthPrefixedAndCutToTheDestination) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  b.PutString(nullptr);
  b.PutString("");
  b.PutString("ABCDEF");
  b.PutByte(7);
  // Null and empty strings both become a lone zero length, 139, and cannot be told apart
  // afterwards; six characters give 139 + 6 = 145.
  EXPECT_EQ(Written(b), (Bytes{139, 139, 145, 'A', 'B', 'C', 'D', 'E', 'F', 7}));

  b.Rewind();
  char dest[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  b.GetBlock(dest, 6);
  // Reading an empty string clears the whole destination, not just its first byte.
  EXPECT_EQ(Bytes(dest, dest + 6), Bytes(6, 0));
  EXPECT_EQ(b.Size(), 1);
  // A null destination of size 0 still steps over the stored string.
  b.GetBlock(nullptr, 0);
  EXPECT_EQ(b.Size(), 2);
  // Four of the six characters fit and no terminator is added; dest[4] is 0 from the earlier
  // clearing. E and F are skipped all the same, so the next read finds the 7.
  b.GetBlock(dest, 4);
  EXPECT_EQ(std::string(dest, 4), "ABCD");
  EXPECT_EQ(dest[4], 0);
  EXPECT_EQ(b.GetByte(), 7);
}

TEST(CodedBufferGrowth, GrowableBuffersKeepASpareByteAndFiveHundredTwelveMore) {
  CODEDBUFFER b;
  b.SetGrowable(1);
  b.PutByte(1);
  // One byte needed plus 512 more makes 513.
  EXPECT_EQ(b.Capacity(), 513u);
  for (int i = 1; i < 512; ++i) b.PutByte(i);
  EXPECT_EQ(b.Capacity(), 513u);
  // The block now holds 512 bytes, and this one would use up the spare. The buffer grows first, to
  // 513 + 512 = 1025.
  b.PutByte(0);
  EXPECT_EQ(b.Capacity(), 1025u);
  EXPECT_EQ(b.Size(), 513);
  EXPECT_EQ(b.Start()[511], 511 & 255);
}

TEST(CodedBufferGrowth, FixedBuffersStoreNothingPastTheirEnd) {
  CODEDBUFFER b(3);
  b.PutNumber(5);
  EXPECT_EQ(b.Size(), 1);
  b.PutNumber(500);
  EXPECT_EQ(b.Size(), 3);
  // With all three bytes taken, the 7 is not stored but still moves Size to 4, one past the end,
  // which is what marks the overflow. A further PutByte leaves Size there, while PutRaw adds its
  // full length.
  b.PutNumber(7);
  EXPECT_EQ(b.Size(), 4);
  EXPECT_TRUE(b.Overflowed());
  b.PutByte(9);
  EXPECT_EQ(b.Size(), 4);
  b.PutRaw("abcd", 4);
  EXPECT_EQ(b.Size(), 8);
  EXPECT_EQ((Bytes{b.Start(), b.Start() + 3}), (Bytes{144, 248, 136}));

  // Small numbers and bytes fill a fixed block to its last byte, and not one further.
  CODEDBUFFER exact(3);
  exact.PutByte(1);
  exact.PutNumber(-107);
  exact.PutNumber(107);
  EXPECT_FALSE(exact.Overflowed());
  EXPECT_EQ((Bytes{exact.Start(), exact.Start() + 3}), (Bytes{1, 32, 246}));
  exact.PutByte(2);
  EXPECT_TRUE(exact.Overflowed());

  CODEDBUFFER raw(4);
  // Five bytes do not fit into four, so not even the first four are stored, and the zero the block
  // began with is still there.
  raw.PutRaw("abcde", 5);
  EXPECT_EQ(raw.Size(), 5);
  EXPECT_EQ(raw.Start()[0], 0);
}

TEST(CodedBufferReading, EveryReadStopsAtTheEndOfTheData) {
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t value;
    int32_t size;
  };
  // Missing bytes count as zero: 248 alone reads as (248 - 247) * 256 + 0 + 108 = 364. Size stops
  // at the last byte present, and later reads give 0 without moving it.
  const Case numbers[] = {{"five-byte form cut short", {255, 0x12, 0x34}, 0x12340000, 3},
                          {"two-byte form cut short", {248}, 364, 1},
                          {"negative two-byte form cut short", {252}, -364, 1},
                          {"nothing left", {}, 0, 0}};
  for (const auto& c : numbers) {
    Reader r(c.bytes);
    EXPECT_EQ(r.buffer.GetNumber(), c.value) << c.name;
    EXPECT_EQ(r.buffer.Size(), c.size) << c.name;
    EXPECT_EQ(r.buffer.GetNumber(), 0) << c.name;
    EXPECT_EQ(r.buffer.GetByte(), 0) << c.name;
    EXPECT_EQ(r.buffer.Size(), c.size) << c.name;
    EXPECT_TRUE(r.buffer.ReadPastEnd()) << c.name;
  }

  Reader raw(Bytes{1, 2, 3});
  uint8_t dest[6] = {9, 9, 9, 9, 9, 9};
  raw.buffer.GetRaw(dest, 5);
  // The two bytes that are missing become zero, and dest[5] lies outside the request and keeps its
  // 9.
  EXPECT_EQ(Bytes(dest, dest + 6), (Bytes{1, 2, 3, 0, 0, 9}));
  EXPECT_EQ(raw.buffer.Size(), 3);

  // A block whose stored length runs past the data.
  Reader block(Bytes{139 + 100, 'h', 'i'});
  char text[8];
  block.buffer.GetBlock(text, 8);
  EXPECT_STREQ(text, "hi");
  EXPECT_EQ(block.buffer.Size(), 3);
  EXPECT_TRUE(block.buffer.ReadPastEnd());

  Reader whole(Bytes{1, 2});
  whole.buffer.GetByte();
  whole.buffer.GetByte();
  // Standing at the end is not an error; only a read that asks for more sets the flag.
  EXPECT_FALSE(whole.buffer.ReadPastEnd());
  EXPECT_EQ(whole.buffer.GetByte(), 0);
  EXPECT_TRUE(whole.buffer.ReadPastEnd());
}

TEST(CodedBufferBlocks, CallersBlocksStayTheCallers) {
  Bytes mine = {139, 140};
  CODEDBUFFER b;
  b.Attach(mine.data(), 2);
  EXPECT_EQ(b.GetNumber(), 0);
  // Reset drops the attached block without freeing it, which matters here because the memory
  // belongs to the vector.
  b.Reset();
  EXPECT_EQ(b.Capacity(), 0u);
  EXPECT_EQ(b.GetNumber(), 0);

  // Writing on into an attached block moves into a block of the buffer's own.
  b.Attach(mine.data(), 2);
  b.SetGrowable(1);
  // Attach puts the position at 0, so 1000 replaces both old bytes in the buffer's own copy and
  // the 1 follows as 140.
  b.PutNumber(1000);
  b.PutNumber(1);
  EXPECT_EQ(b.Owns(), 1);
  EXPECT_EQ(Written(b), (Bytes{250, 124, 140}));
  EXPECT_EQ(mine, (Bytes{139, 140}));

  CODEDBUFFER reader;
  auto* heap = static_cast<uint8_t*>(std::malloc(1));
  heap[0] = 140;
  reader.Attach(heap, 1);
  EXPECT_EQ(reader.GetNumber(), 1);
  reader.Free();  // a handed-over heap block is the buffer's to free
  EXPECT_EQ(reader.GetByte(), 0);
}

}  // namespace
