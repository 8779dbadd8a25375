#include "engine/image/image.h"
#include "engine/core/coded_buffer.h"
#include "engine/image/kept_block.h"
#include "engine/image/packed_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

void RandomBits(IMAGE& image, std::mt19937& rng, int runny) {
  for (int32_t i = 0; i < image.size; ++i)
    image.bits[i] = runny && rng() % 4 ? (i ? image.bits[i - 1] : 0xFF) : static_cast<uint8_t>(rng());
}

TEST(EngineImage, GeometryPixelsAndOwnership) {
  IMAGE image;
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(image.SetSize(17, 3), 12);
  EXPECT_EQ(image.rowBytes, 4);

  image.Allocate(17, 3);
  image.Fill(1);
  image.SetPixel(16, 2, 0);
  EXPECT_EQ(image.GetPixel(16, 2), 0);
  EXPECT_EQ(image.bits[10], 0x7F) << "pixel 16 is the high bit of the row's third byte";
  for (auto [x, y] : {std::pair{-1, 0}, {17, 0}, {0, -1}, {0, 3}}) EXPECT_EQ(image.GetPixel(x, y), 1);
  image.SetPixel(17, 0, 0);  // outside: ignored
  EXPECT_EQ(image.bits[2], 0xFF);

  IMAGE copy;
  image.CopyInto(&copy);
  ASSERT_NE(copy.bits, image.bits);
  EXPECT_EQ(0, std::memcmp(copy.bits, image.bits, 12));

  IMAGE moved;
  uint8_t* bits = image.bits;
  image.MoveInto(&moved);
  EXPECT_EQ(moved.bits, bits);
  EXPECT_EQ(moved.owns, 1);
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(image.owns, 0);

  // Borrowed bits are left to their owner.
  uint8_t mine[4] = {0, 0, 0, 0};
  {
    IMAGE borrowed;
    borrowed.Attach(16, 2, mine, 0);
    borrowed.Fill(1);
  }
  EXPECT_EQ(mine[3], 0xFF);
}

TEST(EngineImage, InkBoundsIgnoreSpareBits) {
  IMAGE image;
  image.Allocate(13, 4);
  image.Fill(1);
  int32_t l, t, r, b;
  image.GetInkBounds(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{32767, 32767, -32767, -32767}));

  // Spare bits (columns 13..15) all ink in every row must not count.
  for (int32_t y = 0; y < 4; ++y) image.Row(y)[1] = 0xF8;
  image.SetPixel(5, 2, 0);
  image.GetInkBounds(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{5, 2, 5, 2}));
  image.SetPixel(12, 0, 0);
  image.SetPixel(0, 3, 0);
  image.GetInkBounds(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{0, 0, 12, 3}));
}

TEST(EngineImage, FillSpanClampsToTheRow) {
  struct Case {
    int32_t x0, x1, y;
    std::vector<uint8_t> row1;
  };
  const Case cases[] = {
      {-5, 30, 1, {0x00, 0x00, 0x0F, 0xFF}},  // every pixel of the row, no spare bit
      {3, 3, 1, {0xEF, 0xFF, 0xFF, 0xFF}},   {6, 17, 1, {0xFC, 0x00, 0x3F, 0xFF}},
      {9, 4, 1, {0xFF, 0xFF, 0xFF, 0xFF}},   // x0 > x1: nothing
      {0, 20, 5, {0xFF, 0xFF, 0xFF, 0xFF}},  // row outside
  };
  for (const Case& c : cases) {
    IMAGE image;
    image.Allocate(20, 2);
    image.Fill(1);
    image.FillSpan(c.x0, c.y, c.x1, 0);
    EXPECT_EQ(std::vector<uint8_t>(image.Row(1), image.Row(1) + 4), c.row1) << c.x0 << ".." << c.x1;
    EXPECT_EQ(image.Row(0)[0], 0xFF);
  }
}

// Every operation at every alignment against a pixel-by-pixel model.
TEST(EngineImage, BlitMatchesPixelModel) {
  std::mt19937 rng(7);
  const uint32_t ops[] = {kBlitCopy, kBlitXor, kBlitAnd, kBlitOr};
  for (int round = 0; round < 400; ++round) {
    IMAGE src, dst;
    src.Allocate(1 + rng() % 40, 1 + rng() % 6);
    dst.Allocate(1 + rng() % 40, 1 + rng() % 6);
    RandomBits(src, rng, 0);
    RandomBits(dst, rng, 0);
    IMAGE before;
    dst.CopyInto(&before);
    int32_t dx = static_cast<int32_t>(rng() % 50) - 10, dy = static_cast<int32_t>(rng() % 8) - 2;
    int32_t sx = static_cast<int32_t>(rng() % 50) - 10, sy = static_cast<int32_t>(rng() % 8) - 2;
    int32_t w = static_cast<int32_t>(rng() % 45), h = static_cast<int32_t>(rng() % 8);
    uint32_t op = ops[rng() % 4];
    BlitImage(&dst, dx, dy, w, h, &src, sx, sy, op);
    for (int32_t y = 0; y < dst.height; ++y) {
      for (int32_t x = 0; x < dst.width; ++x) {
        int32_t i = x - dx, j = y - dy;
        int32_t d = before.GetPixel(x, y), want = d;
        int32_t s = src.GetPixel(sx + i, sy + j);
        bool inside = i >= 0 && j >= 0 && i < w && j < h && sx + i >= 0 && sy + j >= 0 &&
                      sx + i < src.width && sy + j < src.height;
        if (inside) want = op == kBlitCopy ? s : op == kBlitXor ? d ^ s : op == kBlitAnd ? d & s : d | s;
        ASSERT_EQ(dst.GetPixel(x, y), want) << "round " << round << " at " << x << "," << y;
      }
    }
  }
  // An unknown operation changes nothing.
  IMAGE a, b;
  a.Allocate(8, 1);
  b.Allocate(8, 1);
  a.Fill(0);
  b.Fill(1);
  BlitImage(&a, 0, 0, 8, 1, &b, 0, 0, 0x123456);
  EXPECT_EQ(a.bits[0], 0);
}

std::vector<uint8_t> Packed(const std::vector<uint8_t>& data) {
  PACKEDIMAGE p;
  p.PackBytes(data.data(), static_cast<int32_t>(data.size()));
  return std::vector<uint8_t>(p.bytes, p.bytes + p.length);
}

TEST(EnginePackedImage, PacketsAsStored) {
  struct Case {
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {
      {std::vector<uint8_t>(200, 0xFF), {0x80, 0xFF, 0xBA, 0xFF}},
      {{1, 1, 2}, {0x02, 1, 1, 2}},
      {{5, 5, 5, 5, 7}, {0xFD, 5, 0x00, 7}},
      {std::vector<uint8_t>(130, 9), {0x80, 9, 0x00, 9}},
      {std::vector<uint8_t>(131, 9), {0x80, 9, 0x01, 9, 9}},
      {{1, 2, 3, 3, 3}, {0x01, 1, 2, 0xFE, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Packed(c.in), c.out) << c.in.size() << " bytes";

  // A literal longer than 128 bytes is split.
  std::vector<uint8_t> ramp(300);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> p = Packed(ramp);
  ASSERT_EQ(p.size(), 303u);
  EXPECT_EQ(p[0], 127);
  EXPECT_EQ(p[129], 127);
  EXPECT_EQ(p[258], 43);
}

TEST(EnginePackedImage, RoundTripAndRefusals) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    IMAGE image, back;
    image.Allocate(1 + rng() % 200, 1 + rng() % 20);
    RandomBits(image, rng, round % 2);
    CODEDBUFFER b;
    b.SetGrowable(1);
    SavePackedImage(b, image);
    b.Rewind();
    ASSERT_TRUE(LoadPackedImage(b, &back));
    EXPECT_FALSE(b.ReadPastEnd());
    ASSERT_EQ(back.width, image.width);
    ASSERT_EQ(back.height, image.height);
    ASSERT_EQ(0, std::memcmp(back.bits, image.bits, static_cast<size_t>(image.size))) << round;
  }

  // An empty image packs to nothing and unpacking that leaves the target alone.
  IMAGE empty, target;
  target.Allocate(8, 1);
  target.Fill(0);
  PACKEDIMAGE none(empty);
  EXPECT_EQ(none.length, 0);
  none.Unpack(&target);
  EXPECT_EQ(target.width, 8);
  EXPECT_EQ(target.bits[0], 0);

  // Stored values that no packer writes are refused with the image empty.
  struct Bad {
    std::vector<int32_t> numbers;
    std::vector<uint8_t> raw;
  };
  const Bad bad[] = {
      {{-1, 1, 2}, {0x00, 0xFF}},
      {{8, 1, 5}, {0x00, 0xFF}},            // length past the data
      {{100000, 100000, 2}, {0x80, 0xFF}},  // far more than two bytes can fill
  };
  for (const Bad& c : bad) {
    CODEDBUFFER w;
    w.SetGrowable(1);
    for (int32_t v : c.numbers) w.PutNumber(v);
    w.PutRaw(c.raw.data(), static_cast<int32_t>(c.raw.size()));
    std::vector<uint8_t> bytes(w.Start(), w.Start() + w.Size());
    CODEDBUFFER b;
    b.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
    IMAGE out;
    out.Allocate(4, 4);
    EXPECT_FALSE(LoadPackedImage(b, &out));
    EXPECT_TRUE(out.IsEmpty());
  }

  // Packed bytes of an image without rows load as an empty image, which stores as such.
  {
    CODEDBUFFER w;
    w.SetGrowable(1);
    for (int32_t v : {9, 0, 2}) w.PutNumber(v);
    w.PutRaw("\x00\xFF", 2);
    w.PutNumber(7);
    std::vector<uint8_t> bytes(w.Start(), w.Start() + w.Size());
    CODEDBUFFER b;
    b.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
    IMAGE out;
    ASSERT_TRUE(LoadPackedImage(b, &out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(b.GetNumber(), 7);  // the bytes were passed over
    b.Reset();
    CODEDBUFFER again;
    again.SetGrowable(1);
    SavePackedImage(again, out);
    EXPECT_EQ(std::vector<uint8_t>(again.Start(), again.Start() + again.Size()), (std::vector<uint8_t>{139, 139, 139}));
  }

  // A stream that stops early leaves the rest of the image paper.
  uint8_t stream[] = {0x00, 0x00, 0x80};  // one ink byte, then a run without its value
  PACKEDIMAGE cut;
  cut.Attach(32, 1, stream, 3);
  IMAGE out;
  cut.Unpack(&out);
  ASSERT_EQ(out.size, 4);
  EXPECT_EQ((std::vector<uint8_t>(out.bits, out.bits + 4)), (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF}));
}

// A thread keeps one block for its next user: the largest released within the limit. The
// kept block comes back while it is large enough; one past the limit goes to the heap.
TEST(EngineImage, KeptBlockServesTheThreadsNextUse) {
  std::thread([] {
    using Room = KEPTBLOCK<struct KEPTBLOCKTEST, 1000>;
    uint8_t* kept = nullptr;
    {
      Room room;
      kept = room.Fit(600, "test");
      EXPECT_EQ(room.Fit(100, "test"), kept);
    }
    {
      Room room, other, past;
      EXPECT_EQ(room.Fit(500, "test"), kept);
      EXPECT_NE(other.Fit(300, "test"), kept);
      EXPECT_NE(past.Fit(2000, "test"), nullptr);
    }  // past is freed; other is kept until the larger block of room replaces it
    Room room;
    EXPECT_EQ(room.Fit(600, "test"), kept);
    EXPECT_NE(room.Fit(700, "test"), kept);
  }).join();
}

}  // namespace
