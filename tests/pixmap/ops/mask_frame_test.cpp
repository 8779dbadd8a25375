/*
 * Exercises the outline that CPixMapMaskFrame builds from a 1-bit mask, and the exclusive-or
 * differences that one pixmap saves against another. Masks come from rows of text or a seeded
 * generator; Build turns them into horizontal and vertical segments, which are compared as lists,
 * as painted characters or, cut into unit edges, with numpy. Streams are written, read back and
 * then damaged: a refused read must give the expected error code and leave the frame empty, or the
 * pixmap as it was. A segment is {position, start, end}, the end exclusive, counted from the
 * mask's top left corner.
 */
#include "pixmap/ops/pix_map_mask_frame.h"

#include "foundation/errors.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_differences.h"
#include "../core/pixmap_test_util.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using pixtest::Bytes;
using pixtest::BytesStream;
using pixtest::ErrorCodeOf;
using pixtest::RawValues;
using Segment = CPixMapMaskFrame::Segment;
using Segments = std::vector<Segment>;

// The bounds start at (5, 9) instead of the origin, so a frame that kept absolute coordinates
// would fail: the single '#' at (5, 9) has to give position 0. The first row sets the width, and
// r[x] is read up to it, so each later row must be at least as long.
std::unique_ptr<CPixMap> Mask(std::initializer_list<const char*> rows) {
  const auto w = static_cast<int32_t>(std::strlen(*rows.begin()));
  auto pm = std::make_unique<CPixMap>(plat::Rect{5, 9, 5 + w, 9 + static_cast<int32_t>(rows.size())}, 1);
  int32_t y = 9;
  for (const char* r : rows) {
    for (int32_t x = 0; x < w; ++x)
      if (r[x] == '#') pm->SetPixel(5 + x, y, 1);
    ++y;
  }
  return pm;
}

// What a frame paints into a white surface, one character per pixel ('*' painted).
std::string Drawn(const CPixMapMaskFrame& frame, int16_t zoom, plat::Rect clip, int32_t size = 10) {
  plat::Surface s(size, size);
  s.Fill(0xffffff);
  plat::DC dc(&s);
  // The DC is handed only a pointer to the brush, so the brush has to stay alive until Draw has
  // returned.
  const plat::Brush red = plat::Brush::Solid(plat::Rgb(255, 0, 0));
  dc.SelectBrush(&red);
  frame.Draw(dc, clip, zoom, 0, 0, 0, 0);
  std::string out;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) out += s.At(x, y) == 0xffffff ? '.' : '*';
    out += '\n';
  }
  return out;
}

TEST(MaskFrameTest, EdgeCases) {
  CPixMapMaskFrame frame;
  // One set pixel has an edge on each side: horizontal ones at rows 0 and 1, vertical ones at
  // columns 0 and 1, each running from 0 up to 1.
  EXPECT_EQ(frame.Build(*Mask({"#"})), 2);
  EXPECT_EQ(frame.Horizontal(), (Segments{{0, 0, 1}, {1, 0, 1}}));
  EXPECT_EQ(frame.Vertical(), (Segments{{0, 0, 1}, {1, 0, 1}}));

  // Side by side: the edge between them cancels.
  EXPECT_EQ(frame.Build(*Mask({"##"})), 2);
  EXPECT_EQ(frame.Horizontal(), (Segments{{0, 0, 2}, {1, 0, 2}}));
  EXPECT_EQ(frame.Vertical(), (Segments{{0, 0, 1}, {2, 0, 1}}));
  // A column without vertical segments answers -1; otherwise the answer is an index into
  // Vertical(). The segment at column 2 is the second in the list, hence 1.
  EXPECT_EQ(frame.FirstInColumn(1), -1);
  EXPECT_EQ(frame.FirstInColumn(2), 1);

  EXPECT_EQ(frame.Build(*Mask({"...", "..."})), 0);
  EXPECT_TRUE(frame.Horizontal().empty() && frame.Vertical().empty());
  // With nothing set the width is 0, not the mask's own 3.
  EXPECT_EQ(frame.Width(), 0);

  // Zoom 4: four times as long, one pixel thick (a bar runs from its start up to its end);
  // zoom -2: half as long.
  ASSERT_EQ(frame.Build(*Mask({"#"})), 2);
  // The bars lie at 0 and 4 and cover 0 to 3. Corner (4, 0) is painted because the right bar
  // starts there, while (4, 4) is the excluded end of both the right and the bottom bar and stays
  // white.
  EXPECT_EQ(Drawn(frame, 4, {0, 0, 10, 10}),
            "*****.....\n*...*.....\n*...*.....\n*...*.....\n****......\n..........\n..........\n..........\n"
            "..........\n..........\n");
  ASSERT_EQ(frame.Build(*Mask({"####", "####", "####", "####"})), 2);
  // The edges at 0 and 4 land on 0 and 2, with bars two pixels long, so the corner left open is
  // (2, 2).
  EXPECT_EQ(Drawn(frame, -2, {0, 0, 4, 4}, 4), "***.\n*.*.\n**..\n....\n");
  // Zoom 0 draws as zoom 1 instead of dividing by it; nothing outside the clip.
  EXPECT_EQ(Drawn(frame, 0, {0, 0, 6, 6}, 6), "*****.\n*...*.\n*...*.\n*...*.\n****..\n......\n");
  // Of the 4 x 4 outline only the bottom bar, at y 4, crosses the clip, and there only columns 1
  // and 2: the clip's right side, 3, is exclusive.
  EXPECT_EQ(Drawn(frame, 1, {1, 1, 3, 6}, 6), "......\n......\n......\n......\n.**...\n......\n");

  // Big-endian: counts and sizes swapped, segments and tables not.
  ASSERT_EQ(frame.Build(*Mask({"#."})), 2);
  BytesStream little, big;
  big.SetSwapBytes(true);
  frame.Write(little);
  frame.Write(big);
  const Bytes& l = little.Data();
  const Bytes& b = big.Data();
  ASSERT_EQ(l.size(), b.size());
  EXPECT_EQ(Bytes(l.begin(), l.begin() + 4), (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0, 0, 0, 2}));
  // Two segments of three 16-bit values fill bytes 4 to 16. They keep the low byte first in the
  // swapped stream too, so a reader that swapped them would turn 1 into 256.
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 16), Bytes(l.begin() + 4, l.begin() + 16));
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 10), (Bytes{0, 0, 0, 0, 1, 0}));  // x 0, 0 .. 1
  // Each table has one entry more than the size it belongs to, since edges lie on both sides of
  // the pixels: 3 columns and 2 rows of four bytes make 20.
  EXPECT_EQ(Bytes(b.end() - 20, b.end()), Bytes(l.end() - 20, l.end()));       // tables
  // The reader must be given the same swap setting as the writer; both streams then yield the same
  // frame.
  for (bool swap : {false, true}) {
    BytesStream in(swap ? b : l);
    in.SetSwapBytes(swap);
    CPixMapMaskFrame back;
    back.Read(in);
    EXPECT_EQ(back.Vertical(), frame.Vertical());
    EXPECT_EQ(back.Horizontal(), frame.Horizontal());
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(back.Height(), 1);
    EXPECT_EQ(back.FirstInColumn(1), 1);
  }
}

// Random masks: the segments, cut into unit edges, are the edges between set and clear pixels
// that numpy finds.
TEST(MaskFrameTest, SegmentsAreTheBoundaryEdgesNumpyFinds) {
  LUMI_REQUIRE_PYTHON("numpy");
  std::mt19937 rng(12);
  std::ostringstream input;
  std::vector<std::unique_ptr<CPixMap>> masks;
  for (int k = 0; k < 6; ++k) {
    const auto w = static_cast<int32_t>(5 + rng() % 60), h = static_cast<int32_t>(3 + rng() % 40);
    // A negative left side checks again that segments count from the corner of the bounds: numpy
    // sees only columns 0 to w - 1.
    auto m = std::make_unique<CPixMap>(plat::Rect{-7, 3, w - 7, h + 3}, 1);
    // Between one and four pixels in five are set, which gives scattered dots as well as nearly
    // solid areas with holes.
    const uint32_t density = 1 + k % 4;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (rng() % 5 < density) m->SetPixel(x - 7, y + 3, 1);
    input << w << ' ' << h << ' ';
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) input << (m->GetPixel(x - 7, y + 3) ? '1' : '0');
    input << '\n';
    masks.push_back(std::move(m));
  }
  // Padding with a border of zeros makes set pixels at the rim count as edges too. Both printed
  // lines put the position first and the place along the edge second, the order in which the
  // segments are cut below.
  const char* oracle = R"(
import sys, numpy as np
for line in sys.stdin:
    w, h, bits = line.split()
    w, h = int(w), int(h)
    m = np.array([int(c) for c in bits], dtype=np.int8).reshape(h, w)
    p = np.pad(m, 1)
    hy, hx = np.nonzero(p[:-1, 1:-1] != p[1:, 1:-1])  # edge above row y, column x
    vy, vx = np.nonzero(p[1:-1, :-1] != p[1:-1, 1:])  # edge left of column x, row y
    print(' '.join('%d,%d' % e for e in zip(hy, hx)))
    print(' '.join('%d,%d' % e for e in zip(vx, vy)))
)";
  const auto edges = lumitest::RunPython(oracle, {}, input.str());
  ASSERT_TRUE(edges.has_value());
  std::istringstream lines(*edges);
  const auto parse = [](const std::string& line) {
    std::set<std::pair<int, int>> s;
    std::istringstream items(line);
    for (std::string item; items >> item;) {
      int a, b;
      char c;
      std::istringstream(item) >> a >> c >> b;
      s.insert({a, b});
    }
    return s;
  };
  const auto cut = [](const Segments& list) {
    std::set<std::pair<int, int>> s;
    // A segment {2, 0, 3} becomes (2, 0), (2, 1), (2, 2). A failed insert means that two segments
    // cover the same unit edge, which comparing the sets alone would hide.
    for (const Segment& seg : list)
      for (int t = seg.start; t < seg.end; ++t) EXPECT_TRUE(s.insert({seg.position, t}).second);
    return s;
  };
  for (const auto& m : masks) {
    std::string horizontalLine, verticalLine;
    // The oracle prints two lines per mask, horizontal edges first, so they must be taken in that
    // order even if an earlier mask failed its checks.
    ASSERT_TRUE(std::getline(lines, horizontalLine) && std::getline(lines, verticalLine));
    CPixMapMaskFrame frame;
    frame.Build(*m);
    EXPECT_EQ(cut(frame.Horizontal()), parse(horizontalLine));
    EXPECT_EQ(cut(frame.Vertical()), parse(verticalLine));
    // Merged: no two segments of one position touch.
    for (const Segments* list : {&frame.Horizontal(), &frame.Vertical()})
      for (size_t i = 1; i < list->size(); ++i)
        if ((*list)[i].position == (*list)[i - 1].position) {
          // Strictly greater: a start equal to the previous end would be one run split in two.
          // This also checks that the starts rise within a position.
          EXPECT_GT((*list)[i].start, (*list)[i - 1].end);
        }
  }
}

TEST(MaskFrameTest, DamagedStreamsAreRefusedWithAnEmptyFrame) {
  CPixMapMaskFrame frame;
  // The vertical segments are {0, 0, 2}, {1, 1, 2}, {2, 0, 2} and {3, 1, 2}; the damage below is
  // aimed at them. At column 2 the set side changes from left to right between the rows, yet the
  // edge stays one segment.
  ASSERT_EQ(frame.Build(*Mask({"##.", "#.#"})), 4);
  BytesStream out;
  frame.Write(out);
  const Bytes good = out.Data();
  // Layout: V at 0, 4 x 6 bytes, H at 28, 4 x 6 bytes, width at 56, height at 60, columns at
  // 64 (4 entries), rows at 80 (3 entries).
  const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    // Overwrites bytes in a copy, so the length stays the same and each case differs from the good
    // stream in one field only.
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<ptrdiff_t>(at));
    return b;
  };
  struct Case {
    const char* what;
    Bytes stream;
    int32_t code;
  };
  // The numbers follow from the layout. Width 200 would need 201 column entries, 804 bytes where
  // 28 are left. A row entry of -2 is refused because only -1 stands for none. Position 2 in the
  // first segment puts it after the next one, at 1. An end of 0 makes the first segment 0 to 0, so
  // a segment of no length is refused as well.
  const Case cases[] = {
      {"negative count", with(0, {0xff, 0xff, 0xff, 0xff}), ErrCode::kInternalCheck},
      {"count past the stream", with(0, {0xff, 0xff, 0xff, 0x0f}), ErrCode::kReadError},
      {"width past the tables", with(56, {200, 0, 0, 0}), ErrCode::kReadError},
      {"negative height", with(60, {0xfe, 0xff, 0xff, 0xff}), ErrCode::kInternalCheck},
      {"narrower than its segments", with(56, {1, 0, 0, 0}), ErrCode::kInternalCheck},
      {"column entry past the list", with(64, {9, 0, 0, 0}), ErrCode::kInternalCheck},
      {"row entry before the list", with(80, {0xfe, 0xff, 0xff, 0xff}), ErrCode::kInternalCheck},
      {"segments out of order", with(4, {2, 0}), ErrCode::kInternalCheck},
      {"segment ending before it starts", with(8, {0, 0}), ErrCode::kInternalCheck},
      {"cut short", Bytes(good.begin(), good.end() - 1), ErrCode::kReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPixMapMaskFrame back;
    // The target starts with a frame of its own, so the checks below show that a failed Read drops
    // the old segments and does not merely leave a new object empty.
    back.Build(*Mask({"#"}));
    BytesStream in(c.stream);
    EXPECT_EQ(ErrorCodeOf([&] { back.Read(in); }), c.code);
    EXPECT_TRUE(back.Horizontal().empty() && back.Vertical().empty());
    EXPECT_EQ(back.Width(), 0);
    EXPECT_EQ(Drawn(back, 1, {0, 0, 10, 10}).find('*'), std::string::npos);
  }
  BytesStream in(good);
  CPixMapMaskFrame back;
  back.Read(in);
  EXPECT_EQ(back.Vertical(), frame.Vertical());
  // An empty frame (a mask with nothing set, or one never built) reads back as written.
  for (const bool built : {false, true}) {
    CPixMapMaskFrame empty;
    if (built) empty.Build(*Mask({"...", "..."}));
    BytesStream written;
    empty.Write(written);
    BytesStream again(written.Data());
    CPixMapMaskFrame read;
    EXPECT_EQ(ErrorCodeOf([&] { read.Read(again); }), 0) << built;
    EXPECT_TRUE(read.Vertical().empty());
  }
}

TEST(MaskFrameTest, OffsetAndZoomConversions) {
  CPixMapMaskFrame frame;
  frame.Build(*Mask({"#.", ".."}));
  // The shift moves the positions as well as the starts and ends, and the lookup tables must
  // follow: row 2 now holds the second horizontal segment.
  frame.Offset(1, 1);
  EXPECT_EQ(frame.Horizontal(), (Segments{{1, 1, 2}, {2, 1, 2}}));
  EXPECT_EQ(frame.Vertical(), (Segments{{1, 1, 2}, {2, 1, 2}}));
  EXPECT_EQ(frame.FirstInRow(2), 1);
  EXPECT_EQ(Drawn(frame, 1, {0, 0, 4, 4}, 4), "....\n.**.\n.*..\n....\n");
  struct Zoom {
    int16_t z;
    int32_t view, image;
  };
  // The two directions are opposites: at zoom 4, view is 3 * 4 = 12 and image 3 / 4 = 0,
  // truncated; at -2, view is 3 / 2 = 1 and image 3 * 2 = 6. Zoom 0 counts as 1 both ways.
  for (const Zoom& c : {Zoom{4, 12, 0}, Zoom{1, 3, 3}, Zoom{-2, 1, 6}, Zoom{0, 3, 3}}) {
    EXPECT_EQ(CPixMapMaskFrame::ToView(3, c.z), c.view) << c.z;
    EXPECT_EQ(CPixMapMaskFrame::ToImage(3, c.z), c.image) << c.z;
  }
}

// ---- differences

std::unique_ptr<CPixMap> Noise(const plat::Rect& b, int depth, uint32_t seed) {
  auto pm = std::make_unique<CPixMap>(b, depth);
  std::mt19937 rng(seed);
  for (int32_t y = b.top; y < b.bottom; ++y)
    for (int32_t x = b.left; x < b.right; ++x) pm->SetPixel(x, y, rng());
  return pm;
}

TEST(DifferencesTest, EdgeCases) {
  // Against itself: rows of zero words, two bytes per 128 bytes of row after its chunk length.
  auto a = Noise({10, 20, 74, 30}, 32, 1);
  BytesStream same;
  a->SaveDifferences(*a, plat::Rect{10, 20, 74, 30}, same);
  // 64 pixels of 4 bytes are 256 bytes a row, two stretches of 128, so 4 bytes follow the 4-byte
  // chunk length. The 16 in front are the four sides of the rectangle.
  EXPECT_EQ(same.Data().size(), 16u + 10 * (4 + 4));
  const auto before = RawValues(*a);
  BytesStream in(same.Data());
  plat::Rect r;
  a->RestoreDifferences(in, r);
  EXPECT_EQ(r, (plat::Rect{10, 20, 74, 30}));
  EXPECT_EQ(RawValues(*a), before);

  // A against B, restored on A gives B inside the rectangle; once more gives A again.
  auto b = Noise({10, 20, 74, 30}, 32, 2);
  const plat::Rect part{12, 21, 70, 28};
  BytesStream diff;
  a->SaveDifferences(*b, part, diff);
  // Reading uses a stream up, so each restore gets its own over the same bytes.
  BytesStream first(diff.Data()), second(diff.Data());
  a->RestoreDifferences(first, r);
  for (int32_t y = 20; y < 30; ++y)
    for (int32_t x = 10; x < 74; ++x)
      ASSERT_EQ(a->GetPixel(x, y),
                part.Contains({x, y}) ? b->GetPixel(x, y) : before[(y - 20) * 64 + x - 10]);
  // Exclusive-or undoes itself: A ^ (A ^ B) is B, and B ^ (A ^ B) is A again.
  a->RestoreDifferences(second, r);
  EXPECT_EQ(RawValues(*a), before);

  // 8 bits: the exclusive-or is exact on colours; the row goes back through the palette.
  PaletteRef p = NewPalette(4);
  SetPaletteEntryRGB(p.get(), 0, 255, 255, 255);
  SetPaletteEntryRGB(p.get(), 1, 255, 0, 0);
  SetPaletteEntryRGB(p.get(), 2, 0, 0, 255);
  SetPaletteEntryRGB(p.get(), 3, 255, 0, 0);  // the same colour as entry 1
  CPixMap c(plat::Rect{0, 0, 3, 1}, 8, p), d(plat::Rect{0, 0, 3, 1}, 8, p);
  // The middle pixel goes from entry 2, blue, to entry 3, red. The restored colour is red, and the
  // palette lookup finds entry 1 for it, so the index is not kept although the colour is.
  const uint32_t cv[3] = {1, 2, 0}, dv[3] = {2, 3, 1};
  c.PutRowRaw(0, 0, 3, cv);
  d.PutRowRaw(0, 0, 3, dv);
  BytesStream cd;
  c.SaveDifferences(d, plat::Rect{0, 0, 3, 1}, cd);
  BytesStream cdIn(cd.Data());
  c.RestoreDifferences(cdIn, r);
  EXPECT_EQ(RawValues(c), (std::vector<uint32_t>{2, 1, 1}));  // entry 3 comes back as 1
}

TEST(DifferencesTest, DamagedDifferencesLeaveTheImage) {
  auto a = Noise({0, 0, 40, 12}, 32, 3), b = Noise({0, 0, 40, 12}, 32, 4);
  BytesStream diff;
  a->SaveDifferences(*b, plat::Rect{0, 0, 40, 12}, diff);
  const Bytes good = diff.Data();
  const auto rect = [](int32_t l, int32_t t, int32_t r, int32_t bt) {
    // Writes the four sides low byte first, then four zero bytes as all the data there is, so a
    // rectangle that passes the checks soon runs out of stream.
    BytesStream s;
    for (int32_t v : {l, t, r, bt})
      for (int k = 0; k < 4; ++k) s.WriteInt8(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    s.WriteInt32(0);
    return s.Data();
  };
  struct Case {
    const char* what;
    Bytes stream;
    int32_t code;
  };
  // The row of 2^31 bytes is 0x20000000 pixels of 4 bytes, one byte more than a signed 32-bit
  // count can hold. The last case is 64 MiB a row, which fits the count but not the stream.
  const Case cases[] = {
      {"cut in the rectangle", Bytes(good.begin(), good.begin() + 10), ErrCode::kReadError},
      {"cut in the last row", Bytes(good.begin(), good.end() - 3), ErrCode::kReadError},
      {"inverted", rect(5, 0, 4, 10), ErrCode::kInternalCheck},
      {"upside down", rect(0, 10, 4, 9), ErrCode::kInternalCheck},
      {"a row of 2^31 bytes", rect(-0x10000000, 0, 0x10000000, 1), ErrCode::kInternalCheck},
      {"a row longer than the stream holds", rect(0, 0, 0x1000000, 1), ErrCode::kReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPixMap copy(*a, true);
    BytesStream in(c.stream);
    plat::Rect r;
    EXPECT_EQ(ErrorCodeOf([&] { copy.RestoreDifferences(in, r); }), c.code);
    // In the stream cut in its last row the eleven rows before it are complete, so they must not
    // stay applied once the twelfth fails.
    EXPECT_EQ(RawValues(copy), RawValues(*a));
  }
  // An empty rectangle of a billion rows reads nothing and changes nothing.
  CPixMap copy(*a, true);
  // The height, 2000000000, still fits 32 signed bits, but with no width the rows must not be
  // read: only four bytes follow the rectangle.
  BytesStream in(rect(3, -1000000000, 3, 1000000000));
  plat::Rect r;
  copy.RestoreDifferences(in, r);
  EXPECT_EQ(r, (plat::Rect{3, -1000000000, 3, 1000000000}));
  EXPECT_EQ(RawValues(copy), RawValues(*a));
}

}  // namespace
