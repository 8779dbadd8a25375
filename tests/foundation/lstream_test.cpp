/*
 * Tests the typed reads and writes of a binary stream and the variant that keeps its bytes in a
 * growable memory handle. WriteRecord and ReadRecordAndCheck form a matched pair: the round-trip
 * test runs them in both byte orders, and the truncation test replays the reader on shortened
 * input. Raw calls report trouble through a return code, while typed calls throw it as an
 * exception, which CodeOf turns back into a number. The remaining tests cover stored lengths,
 * position clamping, short transfers and ownership of the handle.
 */
#include "foundation/lstream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/lhandlestream.h"
#include "test_helpers.h"

namespace {

using ftest::StreamOf;
constexpr auto Bytes = ftest::StreamBytes;

// Only the stream's own exception counts.
template <typename F>
int32_t CodeOf(F&& f) {
  // Yields 1 when f finishes without throwing, which the tables below use for accepted input.
  return ftest::CodeOf<LException>(f);
}

TEST(LStream, ByteOrderFollowsTheSwapFlagForIntegersOnly) {
  struct Case {
    bool swap;
    std::vector<uint8_t> int32, int16, dbl;
  };
  // 1.5 is 0x3FF8000000000000, stored low byte first whichever way the flag is set.
  const std::vector<uint8_t> onePointFive = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  const Case cases[] = {
      {false, {0x03, 0x20, 0x04, 0x01}, {0x34, 0x12}, onePointFive},
      {true, {0x01, 0x04, 0x20, 0x03}, {0x12, 0x34}, onePointFive},
  };
  for (const auto& c : cases) {
    LHandleStream s;
    s.SetSwapBytes(c.swap);
    s.WriteInt32(0x01042003);
    EXPECT_EQ(Bytes(s), c.int32);
    // Emptying the stream also pulls the position back to 0, so the next write stands alone.
    s.SetLength(0);
    s.WriteInt16(0x1234);
    EXPECT_EQ(Bytes(s), c.int16);
    s.SetLength(0);
    s.WriteDouble(1.5);
    EXPECT_EQ(Bytes(s), c.dbl);

    // Reading goes through the same flag: the bytes 12 34 give 0x3412 unswapped and 0x1234
    // swapped.
    LHandleStream in = StreamOf({0x12, 0x34});
    in.SetSwapBytes(c.swap);
    int16_t v;
    in.ReadInt16(v);
    EXPECT_EQ(v, c.swap ? 0x1234 : 0x3412);
  }
}

// 1002 bytes, because the last character takes two in UTF-8; stored lengths count bytes.
std::string LongString() {
  std::string s(1000, 'x');
  s.append("\xC3\xA9");  // appended, not added: GCC 12 at -O3 warns falsely on string + literal
  return s;
}

// Every typed value, written and then read in the same order.
struct Record {
  std::vector<int32_t> i32 = {INT32_MIN, -1, 0, 1, 0x01020304, INT32_MAX};
  std::vector<int16_t> i16 = {INT16_MIN, -2, 0, 0x1234, INT16_MAX};
  std::vector<uint8_t> i8 = {0, 0x7F, 0x80, 0xFF};
  // -0.0 equals 0.0 under ==, so the reader compares these values bit by bit.
  std::vector<double> dbl = {0.0, -0.0, 1.5, -1e300, 5e-324, std::numeric_limits<double>::infinity()};
  std::vector<std::string> strings = {"", "abc", LongString()};
  // The explicit size 4 is needed because the literal starts with a zero byte and would otherwise
  // give an empty string.
  std::vector<std::string> blocks = {"", std::string("\0\1\2\3", 4)};
};

// Returns the sum of what the string and block calls report; the plain numbers are not counted.
// ReadRecordAndCheck must make the matching calls in the same order for the two totals to agree.
int32_t WriteRecord(LStream& s, const Record& r) {
  int32_t total = 0;
  for (int32_t v : r.i32) s.WriteInt32(v);
  for (int16_t v : r.i16) s.WriteInt16(v);
  for (uint8_t v : r.i8) s.WriteInt8(v);
  for (double v : r.dbl) s.WriteDouble(v);
  s.WriteDouble(std::nan(""));
  for (const auto& t : r.strings) total += s.WriteSizedString(t.c_str());
  // The first byte is the length and there is no terminator.
  uint8_t pascal[] = {3, 'x', 'y', 'z'};
  total += s.WritePascalString(pascal);
  // A null block is stored as "no block" and reads back as null, unlike the empty block that
  // follows from r.blocks, which reads back as a non-null block of size 0.
  total += s.WriteSizedBlock(nullptr, 0);
  for (const auto& b : r.blocks) total += s.WriteSizedBlock(b.data(), static_cast<int32_t>(b.size()));
  total += s.WriteHandleBlock(nullptr);
  MemHandle* h = NewMemHandle(3);
  std::memcpy(h->data, "hnd", 3);
  total += s.WriteHandleBlock(h);
  // Writing a handle copies its bytes into the stream, so the handle still has to be disposed
  // here.
  DisposeMemHandle(h);
  return total;
}

// The member pointer selects the typed reader, which is called once for each expected value.
template <typename T>
void ReadEach(LStream& s, LStream& (LStream::*read)(T&), const std::vector<T>& expect) {
  for (T v : expect) {
    T got;
    (s.*read)(got);
    EXPECT_EQ(got, v);
  }
}

int32_t ReadRecordAndCheck(LStream& s, const Record& r) {
  int32_t total = 0;
  ReadEach<int32_t>(s, &LStream::ReadInt32, r.i32);
  ReadEach<int16_t>(s, &LStream::ReadInt16, r.i16);
  ReadEach<uint8_t>(s, &LStream::ReadInt8, r.i8);
  for (double v : r.dbl) {
    double got;
    s.ReadDouble(got);
    EXPECT_EQ(std::memcmp(&got, &v, 8), 0) << v;
  }
  double nan;
  s.ReadDouble(nan);
  EXPECT_TRUE(std::isnan(nan));
  for (size_t k = 0; k < r.strings.size(); ++k) {
    std::string got;
    // Alternates between the two overloads: items 0 and 2 go through a raw buffer, item 1 through
    // std::string.
    if (k % 2) {
      total += s.ReadSizedString(got);
    } else {
      // Exactly enough room for the text and its terminator; the '?' filler would show up if the
      // terminator were not written.
      std::vector<char> buf(r.strings[k].size() + 1, '?');
      total += s.ReadSizedString(buf.data(), buf.size());
      got = buf.data();
    }
    EXPECT_EQ(got, r.strings[k]);
  }
  // Room for the length byte and the 255 characters it can announce at most.
  uint8_t pascal[256];
  total += s.ReadPascalString(pascal);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal), 4), "\3xyz");
  // Starts out holding a byte, so a null result proves that reading "no block" drops the old
  // contents.
  LTempBuffer block(1);
  total += s.ReadSizedBlock(block);
  EXPECT_EQ(block.Get(), nullptr);
  for (const auto& b : r.blocks) {
    total += s.ReadSizedBlock(block);
    EXPECT_NE(block.Get(), nullptr);
    // ASSERT macros cannot be used in a function that returns a value, so a plain check guards the
    // dereference after a failed EXPECT_NE.
    if (block.Get()) {
      EXPECT_EQ(std::string(static_cast<char*>(block.Get()), block.Size()), b);
    }
  }
  LHandleHolder handle(uint32_t{1});
  total += s.ReadHandleBlock(handle);
  EXPECT_EQ(handle.Get(), nullptr);
  total += s.ReadHandleBlock(handle);
  EXPECT_NE(handle.Get(), nullptr);
  if (handle.Get()) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(handle.Get()->data), handle.Get()->size), "hnd");
  }
  return total;
}

TEST(LStream, EveryTypedValueRoundTripsInBothByteOrders) {
  Record r;
  std::vector<uint8_t> little, big;
  for (bool swap : {false, true}) {
    LHandleStream s;
    s.SetSwapBytes(swap);
    int32_t written = WriteRecord(s, r);
    (swap ? big : little) = Bytes(s);
    s.SetPosition(0, kStreamFromStart);
    EXPECT_EQ(ReadRecordAndCheck(s, r), written);
    // Ending exactly at the length shows that the reader consumed all that the writer produced.
    EXPECT_EQ(s.GetPosition(), s.GetLength());
  }
  // Only the integers and the lengths differ between the orders.
  ASSERT_EQ(little.size(), big.size());
  EXPECT_EQ(little[0], 0x00);  // INT32_MIN little-endian starts with its low byte
  EXPECT_EQ(big[0], 0x80);
  EXPECT_NE(little, big);
}

TEST(LStream, TruncatedInputIsRefusedWithReadError) {
  Record r;
  LHandleStream whole;
  WriteRecord(whole, r);
  std::vector<uint8_t> bytes = Bytes(whole);
  // Cuts at every length from 0 to one byte short of the whole. Since the full read ends on the
  // last byte, each shortened copy must run out somewhere, whether inside a number, a length or a
  // text.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    LHandleStream s = StreamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_EQ(CodeOf([&] { ReadRecordAndCheck(s, r); }), ErrCode::kReadError);
  }
}

TEST(LStream, StoredLengthsAreCheckedBeforeUse) {
  // Builds a stream whose stored length may disagree with the bytes that follow, which the sized
  // writers would not produce.
  auto lengthThen = [](int32_t length, const std::string& rest) {
    LHandleStream s;
    s.WriteInt32(length);
    s.WriteRaw(rest.data(), static_cast<int32_t>(rest.size()));
    s.SetPosition(0, kStreamFromStart);
    return s;
  };
  struct Case {
    const char* name;
    int32_t length;
    std::string rest;
    size_t buffer;
    int32_t code;  // 1 = accepted
  };
  const Case cases[] = {
      {"fits with its terminator", 3, "abc", 4, 1},
      {"one byte too long for the buffer", 4, "abcd", 4, -19},
      {"negative", -5, "abcde", 100, -19},
      {"longer than the stream", 0x7FFFFFFF, "abc", 100, -19},
      {"empty into a one-byte buffer", 0, "", 1, 1},
      {"no room for the terminator", 0, "", 0, -19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra byte is a guard just past the size passed to the reader. It also keeps the vector
    // non-empty when that size is 0.
    std::vector<char> buf(c.buffer + 1, '#');
    LHandleStream s = lengthThen(c.length, c.rest);
    EXPECT_EQ(CodeOf([&] { s.ReadSizedString(buf.data(), c.buffer); }), c.code);
    EXPECT_EQ(buf[c.buffer], '#');  // nothing written past the buffer
    if (c.buffer > 0) {
      LHandleStream t = lengthThen(c.length, c.rest);
      std::string text;
      // A std::string has no fixed room, so only the sign and the bytes left in the stream matter:
      // length 4 with "abcd" was refused for the 4-byte buffer but is accepted here.
      int32_t expect = c.length >= 0 && c.length <= static_cast<int32_t>(c.rest.size()) ? 1 : -19;
      EXPECT_EQ(CodeOf([&] { t.ReadSizedString(text); }), expect);
    }
  }
  // Blocks: -1 is "no block", other negative or oversized lengths are refused.
  LTempBuffer block;
  LHandleStream none = lengthThen(-1, "");
  // The 4 is the length field alone, which is all that "no block" occupies.
  EXPECT_EQ(none.ReadSizedBlock(block), 4);
  EXPECT_EQ(block.Get(), nullptr);
  // Four bytes follow the length, so 5 is the smallest oversized value, and -2 is the first
  // negative one below the "no block" mark.
  for (int32_t bad : {-2, INT32_MIN, 5, 0x7FFFFFFF}) {
    LHandleStream s = lengthThen(bad, "abcd");
    EXPECT_EQ(CodeOf([&] { s.ReadSizedBlock(block); }), -19) << bad;
    LHandleStream t = lengthThen(bad, "abcd");
    LHandleHolder h;
    EXPECT_EQ(CodeOf([&] { t.ReadHandleBlock(h); }), -19) << bad;
  }
}

TEST(LStream, PositionIsClampedToTheStream) {
  struct Case {
    int32_t start, offset, mode, expect;
  };
  // The length is 4 and the start is 2. Offsets from the end count backwards: 1 gives 4 - 1 = 3,
  // and -3 gives 7, clamped to 4. From the marker, 2 + 3 = 5 is clamped to 4 as well. Modes 0 and
  // 4 leave the position at 2.
  const Case cases[] = {
      {2, -5, kStreamFromStart, 0}, {2, 3, kStreamFromStart, 3},   {2, 9, kStreamFromStart, 4},
      {2, 10, kStreamFromEnd, 0},   {2, 1, kStreamFromEnd, 3},     {2, -3, kStreamFromEnd, 4},
      {2, 3, kStreamFromMarker, 4}, {2, -1, kStreamFromMarker, 1}, {2, INT32_MIN, kStreamFromMarker, 0},
      {2, 1, 0, 2},                 {2, 1, 4, 2},
  };
  for (const auto& c : cases) {
    LStream s;
    s.SetLength(4);
    s.SetPosition(c.start, kStreamFromStart);
    s.SetPosition(c.offset, c.mode);
    EXPECT_EQ(s.GetPosition(), c.expect) << c.offset << " mode " << c.mode;
  }
  LStream s;
  s.SetLength(8);
  s.SetPosition(5, kStreamFromStart);
  // Shrinking below the position pulls it along, from 5 to 2.
  s.SetLength(2);
  EXPECT_EQ(s.GetPosition(), 2);
  EXPECT_EQ(CodeOf([&] { s.SetLength(-1); }), -19);
}

// A stream that takes or gives only a few bytes, without reporting an error, like a full disk
// or the end of a file.
class ShortStream : public LStream {
public:
  explicit ShortStream(int32_t room) : room_(room) {}
  // The count goes both ways: the request comes in and the number of bytes really moved goes out.
  // Returning 0 with a smaller count forces the callers to compare the counts themselves.
  int32_t PutBytes(const void*, int32_t& count) override {
    count = std::min(count, room_);
    room_ -= count;
    return 0;
  }
  int32_t GetBytes(void* buffer, int32_t& count) override {
    count = std::min(count, room_);
    std::memset(buffer, 0x5A, static_cast<size_t>(count));
    room_ -= count;
    return 0;
  }

private:
  // Bytes left to take or give; both directions draw on the same number.
  int32_t room_;
};

TEST(LStream, FailedOrShortTransfersAreErrors) {
  LStream base;
  // The raw call returns the code, while the typed call on the next line throws it.
  EXPECT_EQ(base.WriteRaw("ab", 2), -20);
  EXPECT_EQ(CodeOf([&] { base.WriteInt32(1); }), -20);
  EXPECT_EQ(CodeOf([&] { base.ReadRaw(nullptr, 0); }), -19);  // the base reads nothing, with an error

  using Writer = std::function<void(LStream&)>;
  const std::pair<const char*, Writer> writers[] = {
      {"int32", [](LStream& s) { s.WriteInt32(7); }},
      {"int16", [](LStream& s) { s.WriteInt16(7); }},
      {"double", [](LStream& s) { s.WriteDouble(7); }},
      {"sized string", [](LStream& s) { s.WriteSizedString("abc"); }},
      {"pascal string", [](LStream& s) {
         const uint8_t p[] = {3, 'a', 'b', 'c'};
         s.WritePascalString(p);
       }},
      {"sized block", [](LStream& s) { s.WriteSizedBlock("abcd", 4); }},
  };
  for (const auto& [name, write] : writers) {
    // One byte of room is too little for each of these writers. WriteInt8 would fit, so it is
    // tried separately with no room at all.
    ShortStream s(1);
    const Writer& writeOne = write;  // clang 14 lambdas take no structured bindings
    EXPECT_EQ(CodeOf([&] { writeOne(s); }), -20) << name;
  }
  ShortStream none(0);
  EXPECT_EQ(CodeOf([&] { none.WriteInt8(1); }), -20);
  ShortStream some(3);
  EXPECT_EQ(some.WriteRaw("abcd", 4), -20);

  ShortStream reader(3);
  uint8_t buf[8];
  // Peek accepts a short result but uses up the room of this stream, so the ReadInt32 that follows
  // gets nothing and must throw.
  EXPECT_EQ(reader.Peek(buf, 8), 3);
  EXPECT_EQ(CodeOf([&] { int32_t v; reader.ReadInt32(v); }), -19);
  ShortStream available(3);
  EXPECT_EQ(available.ReadAvailable(buf, 8), 3);
}

TEST(LHandleStream, GrowsOnWriteAndReportsShortReads) {
  LHandleStream s;
  // A new stream has no handle until something is written.
  EXPECT_EQ(s.GetDataHandle(), nullptr);
  EXPECT_EQ(s.WriteRaw("0123456789", 10), 0);
  ASSERT_NE(s.GetDataHandle(), nullptr);
  EXPECT_EQ(s.GetDataHandle()->size, 10u);
  EXPECT_EQ(s.GetPosition(), 10);
  s.SetPosition(4, kStreamFromStart);
  // Ten bytes from position 4 overwrite six and add four, giving a length of 14.
  s.WriteRaw("abcdefghij", 10);
  EXPECT_EQ(s.GetLength(), 14);
  s.SetPosition(10, kStreamFromStart);
  char buf[8] = {};
  int32_t count = 8;
  // Only 14 - 10 = 4 bytes remain. They are still delivered and counted, although the call reports
  // an error.
  EXPECT_EQ(s.GetBytes(buf, count), -19);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buf, 4), "ghij");
  EXPECT_EQ(s.GetPosition(), 14);

  uint32_t capacity = s.GetDataHandle()->capacity;
  s.SetPosition(10, kStreamFromStart);
  s.SetLength(3);
  // Shortening keeps the allocated block; only the size drops.
  EXPECT_EQ(s.GetDataHandle()->capacity, capacity);
  EXPECT_EQ(s.GetDataHandle()->size, 3u);
  EXPECT_EQ(s.GetPosition(), 3);

  // The stream lets go of the handle and starts over empty, so the next write needs a new handle
  // and the old one keeps its "012".
  MemHandle* released = s.ReleaseHandle();
  EXPECT_EQ(s.GetLength(), 0);
  s.WriteRaw("new", 3);
  EXPECT_NE(s.GetDataHandle(), released);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(released->data), 3), "012");

  // Ownership goes back to the stream, which is why the test never disposes the handle itself.
  s.AdoptHandle(released);
  EXPECT_EQ(s.GetLength(), 3);
  EXPECT_EQ(s.GetPosition(), 0);
  s.AdoptHandle(nullptr);
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(LHandleStream, WriteThatCannotGrowWritesWhatFits) {
  LHandleStream s;
  s.WriteRaw("0123456789", 10);
  s.SetPosition(6, kStreamFromStart);
  SetBlockAllocationLimitForTesting(1000);
  std::vector<char> big(5000, 'x');
  int32_t count = 5000;
  EXPECT_EQ(s.PutBytes(big.data(), count), 1);
  // Growth is refused, so only the four bytes between position 6 and the old end are written, and
  // the length stays 10.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(s.GetLength(), 10);
  EXPECT_EQ(s.GetPosition(), 10);
  s.SetPosition(6, kStreamFromStart);
  EXPECT_EQ(s.WriteRaw(big.data(), 5000), 1);
  s.SetPosition(8, kStreamFromStart);
  // The typed writer throws its own write error instead of passing on the 1 that WriteRaw
  // returned.
  EXPECT_EQ(CodeOf([&] { s.WriteSizedBlock(big.data(), 5000); }), -20);
  // The limit outlives this test, so it must be lifted again. The checks above are all EXPECTs,
  // which do not return early and skip this line.
  SetBlockAllocationLimitForTesting(SIZE_MAX);
}

TEST(LHandleStream, CopiesOwnTheirBytes) {
  LHandleStream a;
  a.SetSwapBytes(true);
  a.WriteInt32(1);
  LHandleStream b(a);
  EXPECT_FALSE(b.GetSwapBytes());  // a copy starts little-endian
  EXPECT_EQ(b.GetPosition(), 4);
  EXPECT_NE(b.GetDataHandle(), a.GetDataHandle());
  LHandleStream c;
  // Unlike the copy constructor, assignment carries the byte order over, as the check of c below
  // shows.
  c = a;
  // Assigning a stream to itself must not lose its bytes or its flag.
  LHandleStream& self = c;
  c = self;
  EXPECT_TRUE(c.GetSwapBytes());
  c.SetPosition(0, kStreamFromStart);
  c.WriteInt32(2);
  a.SetPosition(0, kStreamFromStart);
  int32_t v;
  a.ReadInt32(v);
  EXPECT_EQ(v, 1);
  c.SetPosition(0, kStreamFromStart);
  c.ReadInt32(v);
  EXPECT_EQ(v, 2);
}

}  // namespace
