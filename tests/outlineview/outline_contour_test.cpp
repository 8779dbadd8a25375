/*
 * Checks how a COutlineContour is stored and grown: as a raw stream, as a coded buffer and as
 * points in memory. The round trips write a contour, rewind, read into a second one and compare
 * points and em. Damaged input separates the two readers: the stream reader throws kReadError and
 * leaves no points, while the coded reader returns normally with the whole points it got. The
 * remaining cases cover counting, appending, capacity growth and copies of the array that holds
 * contours.
 */
#include "outlineview/outline_contour.h"

#include "engine/core/coded_buffer.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "outline_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using outlinetest::Fill;
using outlinetest::PointsOf;
using outlinetest::Pt;

// A stream without a data handle gives an empty vector, so a size check fails cleanly instead of
// reading through null.
std::vector<uint8_t> BytesOf(const LHandleStream& s) {
  const MemHandle* h = s.GetDataHandle();
  return h ? std::vector<uint8_t>(h->data, h->data + h->size) : std::vector<uint8_t>{};
}

// Uses kinds 0 to 3, negative coordinates and 70000, which does not fit in 16 bits, so a narrowed
// or unsigned coordinate would show up in the round trips.
COutlineContour Sample() {
  COutlineContour o(2048.0);
  Fill(o, {{0, 1, 2}, {1, -300, 70000}, {2, 5, 6}, {2, 7, 8}, {2, 9, 10}, {3, -1, -2}});
  return o;
}

TEST(OutlineStream, EmptyOutlineIsTwelveBytesAndKeepsItsEm) {
  COutlineContour o(1234.5);
  LHandleStream s;
  o.Write(s);
  EXPECT_EQ(BytesOf(s).size(), 12u);
  s.SetPosition(0, kStreamFromStart);
  COutlineContour back;
  // The point put in beforehand must be gone after Read: reading replaces the contents and does
  // not append.
  Fill(back, {{0, 1, 1}});
  back.Read(s);
  EXPECT_EQ(back.PointCount(), 0);
  EXPECT_EQ(back.GetUnitsPerEm(), 1234.5);
}

TEST(OutlineStream, SwapFlagTurnsOnlyTheCount) {
  COutlineContour o = Sample();
  for (bool swap : {false, true}) {
    LHandleStream s;
    s.SetSwapBytes(swap);
    o.Write(s);
    std::vector<uint8_t> b = BytesOf(s);
    // Eight bytes of em, four of count, then ten for each point: two for the kind and four each
    // for x and y, 72 in all.
    ASSERT_EQ(b.size(), 8u + 4u + 6u * 10u);
    double em;
    std::memcpy(&em, b.data(), 8);  // raw little-endian on every host we build for
    EXPECT_EQ(em, 2048.0);
    const std::vector<uint8_t> count =
        swap ? std::vector<uint8_t>{0, 0, 0, 6} : std::vector<uint8_t>{6, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), count);
    // Second point: kind 1, x -300, y 70000, little-endian whatever the flag.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 22, b.begin() + 32),
              (std::vector<uint8_t>{1, 0, 0xd4, 0xfe, 0xff, 0xff, 0x70, 0x11, 0x01, 0x00}));
    // The same stream is read back with its flag still set, so the reader has to turn the count
    // again.
    s.SetPosition(0, kStreamFromStart);
    COutlineContour back;
    back.Read(s);
    EXPECT_EQ(PointsOf(back), PointsOf(o));
    EXPECT_EQ(back.GetUnitsPerEm(), 2048.0);
  }
}

TEST(OutlineStream, ShortOrLyingStreamsKeepNoUnreadPoints) {
  COutlineContour o = Sample();
  LHandleStream s;
  o.Write(s);
  std::vector<uint8_t> b = BytesOf(s);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Leaves 67 bytes: five whole points and half of the sixth. Even the five whole ones must be
  // dropped.
  std::vector<uint8_t> cut(b.begin(), b.end() - 5);
  std::vector<uint8_t> huge = b;
  huge[8] = huge[9] = huge[10] = 0xff;
  huge[11] = 0x7f;  // 2^31 - 1 points announced
  std::vector<uint8_t> shortEm(b.begin(), b.begin() + 5);
  for (const Case& c :
       {Case{"cut inside the points", cut}, Case{"huge count", huge}, Case{"short em", shortEm}}) {
    SCOPED_TRACE(c.what);
    LHandleStream in;
    in.WriteRaw(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    in.SetPosition(0, kStreamFromStart);
    COutlineContour back;
    try {
      back.Read(in);
      // Reached only when Read returns without throwing.
      ADD_FAILURE() << "no error";
    } catch (const CodedError& e) {
      EXPECT_EQ(e.Code(), ErrCode::kReadError);
    }
    EXPECT_EQ(back.PointCount(), 0);
  }
}

TEST(OutlineCoded, EmInTenThousandthsAndPointsRoundTrip) {
  COutlineContour o = Sample();
  // In ten-thousandths this is 20480000.4; the fraction is lost, so exactly 2048.0 comes back.
  o.SetUnitsPerEm(2048.00004);
  CODEDBUFFER buffer;
  buffer.SetGrowable(1);
  o.WriteKgx(buffer);
  buffer.Rewind();
  // The point count comes first in the buffer, the em second.
  EXPECT_EQ(buffer.GetNumber(), 6);
  EXPECT_EQ(buffer.GetNumber(), 20480000);
  buffer.Rewind();
  COutlineContour back;
  back.ReadKgx(buffer);
  EXPECT_EQ(back.GetUnitsPerEm(), 2048.0);
  EXPECT_EQ(PointsOf(back), PointsOf(o));

  CODEDBUFFER thousand;
  thousand.SetGrowable(1);
  COutlineContour(1000.0).WriteKgx(thousand);
  thousand.Rewind();
  thousand.GetNumber();
  EXPECT_EQ(thousand.GetNumber(), 10000000);
}

TEST(OutlineCoded, TruncatedBufferKeepsOnlyWholePoints) {
  COutlineContour o = Sample();
  CODEDBUFFER buffer;
  buffer.SetGrowable(1);
  o.WriteKgx(buffer);
  // Two bytes less break off the last point, (3, -1, -2), and leave the five before it whole.
  std::vector<uint8_t> bytes(buffer.Start(), buffer.Start() + buffer.Size() - 2);
  CODEDBUFFER cut;
  cut.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  COutlineContour back;
  back.ReadKgx(cut);
  EXPECT_EQ(back.PointCount(), 5);
  EXPECT_EQ(PointsOf(back)[4], (Pt{2, 9, 10}));
}

TEST(OutlineContourRecord, CountsCopiesAndAppends) {
  COutlineContour o(1000.0);
  IPOINT cubic[3] = {{10, 0}, {1, 2}, {3, 4}};
  o.AddPoints(kOutlineCubic, cubic);
  EXPECT_EQ(PointsOf(o), (std::vector<Pt>{{2, 10, 0}, {2, 1, 2}, {2, 3, 4}}));
  int32_t subpaths = -1, points = -1;
  EXPECT_TRUE(o.CountPoints(subpaths, points));
  EXPECT_EQ(subpaths, 0);
  EXPECT_EQ(points, 3);
  // Fill appends here: three cubic points and these four make seven stored, of which six are
  // counted.
  Fill(o, {{0, 0, 0}, {1, 5, 5}, {7, 9, 9}, {3, 1, 1}});
  EXPECT_TRUE(o.CountPoints(subpaths, points));
  EXPECT_EQ(subpaths, 1);
  EXPECT_EQ(points, 6);  // the kind-7 point is skipped uncounted

  COutlineContour copy(o);
  EXPECT_EQ(PointsOf(copy), PointsOf(o));

  COutlineContour other(1000.0);
  Fill(other, {{0, 1, 1}});
  COutlineContour foreign(999.0);
  Fill(foreign, {{0, 2, 2}});
  // The em differs, 999 against 1000, so nothing is appended. The next call has a matching em and
  // brings all seven points, the uncounted one included: 1 + 7 = 8.
  other.AppendPoints(foreign);
  EXPECT_EQ(other.PointCount(), 1);
  other.AppendPoints(o);
  EXPECT_EQ(other.PointCount(), 8);

  COutlineContour empty;
  EXPECT_FALSE(empty.CountPoints(subpaths, points));
}

// Drawings read path by path run to a million points: each way of adding them grows the array
// by half, so that the points are copied a few times over, not once for every ten added.
TEST(OutlineContourRecord, AddingManyPointsGrowsTheArrayByHalf) {
  constexpr int32_t kPoints = 30000;
  // Must have the same em as the contour below: AppendPoints would otherwise add nothing and the
  // loop would never end.
  COutlineContour piece(1000.0);
  Fill(piece, {{0, 0, 0}, {1, 5, 0}, {1, 5, 5}});
  const struct {
    const char* how;
    void (*add)(COutlineContour&, const COutlineContour&);
  } ways[] = {
      {"AddPoints", [](COutlineContour& o, const COutlineContour&) {
         const IPOINT p{1, 2};
         o.AddPoints(kOutlineLine, &p);
       }},
      {"AddPoint", [](COutlineContour& o, const COutlineContour&) { o.AddPoint(kOutlineLine, 1, 2); }},
      {"AppendPoints", [](COutlineContour& o, const COutlineContour& p) { o.AppendPoints(p); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    COutlineContour o(1000.0);
    int32_t growths = 0, capacity = o.Points().Capacity();
    while (o.PointCount() < kPoints) {
      way.add(o, piece);
      growths += o.Points().Capacity() != capacity;
      capacity = o.Points().Capacity();
    }
    // Growing by half from about ten to 30000 takes some 20 steps; growing by ten each time would
    // take about 3000.
    EXPECT_LT(growths, 40);
  }
}

TEST(OutlineContourRecord, OwningArrayCopiesDeep) {
  COutlinesArray a;
  a.Add(new COutlineContour(Sample()));
  a.Add(new COutlineContour(500.0));
  COutlinesArray b(a);
  ASSERT_EQ(b.Count(), 2);
  // Different pointers with equal points: the copy holds contours of its own.
  EXPECT_NE(b[0], a[0]);
  EXPECT_EQ(PointsOf(*b[0]), PointsOf(*a[0]));
  COutlinesArray c;
  c.Add(new COutlineContour());
  // Replaces the contour already in c, so the count is 2 and not 3.
  c.Assign(a);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c[1]->GetUnitsPerEm(), 500.0);
}

}  // namespace
