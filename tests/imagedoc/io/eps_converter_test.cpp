// EPS drawings opened at a chosen size: the size read, the rendering and its outline (against
// Ghostscript's), the size dialog's offer and the refusals.
#include "imagedoc/io/eps_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../imagedoc_fakes.h"
#include "child_cost.h"
#include "imagedoc/document/new_image_limits.h"
#include "outlineview/scan_converter.h"
#include "pixmap/core/color_rgba.h"
#include "platform/core/user_prompt.h"
#include "sorted_crossings.h"
#include "test_support.h"

using namespace imagedoc_test;

namespace {

std::string Eps(const std::string& box, const std::string& body) {
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + box + "\n%%EndProlog\n" + body;
}

// A 40 x 20 drawing: specks in two corners, and a filled square in its upper left quarter.
const std::string kDrawing = Eps("0 0 40 20", "0 0 m 1 0 l 0 1 l f 40 20 m 39 20 l 40 19 l f\n"
                                              "0 10 m 20 10 l 20 20 l 0 20 l f\n");

bool Ink(const CPixMap& image, int32_t x, int32_t y) { return image.GetPixel(x, y) != 0; }

}  // namespace

TEST(EpsConverter, SizeOfTheDrawing) {
  int32_t w = 0, h = 0;
  ASSERT_EQ(ReadPostScriptSize(kDrawing.data(), kDrawing.size(), w, h), 1);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 20);
  for (const std::string& bad : {std::string("%!PS\nnothing here\n"), Eps("0 0 9 9", "1 1 m 3 l f\n"), std::string()})
    EXPECT_EQ(ReadPostScriptSize(bad.data(), bad.size(), w, h), 0) << bad;
}

TEST(EpsConverter, RenderingAtTheChosenSizeKeepsTheOutlineOnThePixels) {
  std::unique_ptr<CPixMap> image;
  std::unique_ptr<COutlineContour> outline;
  ASSERT_EQ(RenderPostScript(kDrawing.data(), kDrawing.size(), 80, 40, image, outline), 1);
  ASSERT_TRUE(image);
  ASSERT_TRUE(outline);
  EXPECT_EQ(image->GetDepth(), 1);
  EXPECT_EQ(image->GetBounds().left, 0);
  EXPECT_EQ(image->GetBounds().top, 0);
  EXPECT_EQ(image->Width(), 80);
  EXPECT_EQ(image->Height(), 40);
  // PostScript's upper left is the image's upper left.
  EXPECT_TRUE(Ink(*image, 1, 1));
  EXPECT_TRUE(Ink(*image, 38, 18));
  EXPECT_FALSE(Ink(*image, 42, 18));
  EXPECT_FALSE(Ink(*image, 60, 10));
  EXPECT_FALSE(Ink(*image, 20, 30));
  // The outline lies on the pixels, at 32768 units each.
  SPixelBox box;
  ASSERT_TRUE(outline->GetBounds(box));
  EXPECT_EQ(outline->GetUnitsPerEm(), 32768);
  EXPECT_NEAR(box.left / 32768.0, 0, 1);
  EXPECT_NEAR(box.right / 32768.0, 80, 1);
  EXPECT_NEAR(box.bottom / 32768.0, 40, 1);

  // No drawing, no outline; a drawing without area gives no image.
  const std::string empty = Eps("0 0 1 1", "");
  EXPECT_EQ(RenderPostScript(empty.data(), empty.size(), 10, 10, image, outline), -1);
  EXPECT_FALSE(outline);
  const std::string flat = Eps("0 0 10 0", "0 0 m 10 0 l f\n");
  EXPECT_EQ(RenderPostScript(flat.data(), flat.size(), 10, 10, image, outline), 1);
  EXPECT_FALSE(image);
  // Far out on the page and blown up, it still renders, or refuses without overflowing.
  const std::string far = Eps("30000 30000 30002 30001", "30000 30000 m 30002 30000 l 30002 30001 l f\n");
  EXPECT_EQ(RenderPostScript(far.data(), far.size(), 2000, 1000, image, outline), 1);
  EXPECT_TRUE(image);
  EXPECT_EQ(RenderPostScript(far.data(), far.size(), 32767, 32767, image, outline), 1);
}

TEST(EpsConverter, OpeningAsksTheSizeAndKeepsTheOutline) {
  FakeHost host;
  lumitest::TempDir dir;
  CEPSConverter eps;
  EXPECT_EQ(eps.CanHandle(StorageFlag::open, nullptr), 1);
  EXPECT_EQ(eps.CanHandle(StorageFlag::save, nullptr), 0);

  const std::string wide = Eps("0 0 4000 1000", "0 0 m 4000 0 l 4000 1000 l 0 1000 l f\n");
  const auto path = dir / "wide.eps";
  lumitest::WriteFileBytes(path, std::vector<uint8_t>(wide.begin(), wide.end()));
  EXPECT_EQ(eps.Identify(path.string()), 1);
  // Cancelled: nothing opens and nothing is said.
  {
    plat::ScriptedPrompter prompter;
    EXPECT_EQ(eps.Open(&host.registry, path.string()), nullptr);
    EXPECT_TRUE(prompter.Asked().empty());
  }
  ASSERT_EQ(host.sizeOffers.size(), 1u);
  EXPECT_EQ(host.sizeOffers[0].width, 2048);
  EXPECT_EQ(host.sizeOffers[0].height, 512);
  EXPECT_DOUBLE_EQ(host.sizeOffers[0].proportion, 0.25);

  host.sizeAnswers.push_back({400, 100, 0});
  auto* doc = dynamic_cast<CImgImportDocument*>(eps.Open(&host.registry, path.string()));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTypeCode(), kTypeEPSF);
  const FakeView& view = host.LastView();
  ASSERT_TRUE(view.image);
  EXPECT_EQ(view.image->Width(), 400);
  EXPECT_EQ(view.image->Height(), 100);
  ASSERT_TRUE(view.outline);
  EXPECT_EQ(view.scale, 1);

  // A box without height, and a file that is no drawing, give the read-error message.
  for (const std::string& bad : {Eps("0 0 10 0", "0 0 m 10 0 l f\n"), std::string("%!PS\n")}) {
    lumitest::WriteFileBytes(path, std::vector<uint8_t>(bad.begin(), bad.end()));
    plat::ScriptedPrompter prompter;
    prompter.Answer(1);
    EXPECT_EQ(eps.Open(&host.registry, path.string()), nullptr);
    ASSERT_EQ(prompter.Asked().size(), 1u);
    EXPECT_NE(prompter.Asked()[0].text.find("File is damaged or contains invalid data."), std::string::npos);
  }
}

// A page of 100,000 edges (1 MB), each but the closing one running its whole height, opened at
// the size the dialog offers: every row's crossings were sorted (35 s), and its points were
// stored ten at a time. Its points lie on a grid of 1/32 pixel at scale 1, so that the fill sees
// them unrounded and the page must hold the very bits of the per-row sort of crossings (checked
// on every 25th row: sorting them all takes minutes here). The fill's work is within twice the
// edges and pixels, and ten times the edges adds a few steps for each edge, not one for each row
// it spans.
TEST(EpsConverter, ManyEdgesArePaidByTheirEdgesAndPixels) {
  constexpr int32_t kWidth = 1999, kRows = 2000, kGrid = 32, kRowStep = 25;
  constexpr int32_t kEdges[2] = {10000, 100000};
  int64_t steps[2] = {};
  for (int k = 0; k < 2; ++k) {
    const int32_t edges = kEdges[k];
    SCOPED_TRACE(edges);
    scantest::Contour teeth;
    std::string body = "0.03125 2000 scale\n";
    char point[32];
    for (int32_t i = 0; i < edges; ++i) {
      const auto x = static_cast<int32_t>(int64_t{i} * kWidth * kGrid / (edges - 1));
      std::snprintf(point, sizeof point, "%d %d %s\n", x, i % 2, i ? "l" : "m");
      body += point;
      teeth.emplace_back(static_cast<double>(x) / kGrid, i % 2 ? kRows : 0);
    }
    const std::string page = Eps("0 0 1999 2000", body + "f\n");
    EXPECT_LT(page.size(), 1u << 20);
    int32_t w = 0, h = 0;
    ASSERT_EQ(ReadPostScriptSize(page.data(), page.size(), w, h), 1);
    FitSizeTo2048(w, h);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kRows);

    const int32_t rowBytes = (kWidth + 7) / 8;
    std::vector<uint8_t> sorted(static_cast<size_t>(rowBytes) * kRows);
    scantest::SortedCrossingsFill({teeth}, sorted.data(), rowBytes, kWidth, kRows, kRowStep);
    const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
      std::unique_ptr<CPixMap> image;
      std::unique_ptr<COutlineContour> outline;
      const int64_t before = CScanConverter::CentreFillSteps();
      const int32_t result = RenderPostScript(page.data(), page.size(), w, h, image, outline);
      const int64_t spent = CScanConverter::CentreFillSteps() - before;
      if (!image || image->Width() != w || image->Height() != h) return {-1, spent};
      // Row y of the sorted fill counts up from the page's bottom.
      int64_t ink = 0, differ = 0;
      for (int32_t y = 0; y < kRows; y += kRowStep) {
        const int32_t row = kRows - 1 - y;
        for (int32_t x = 0; x < kWidth; ++x) {
          const bool want = (sorted[static_cast<size_t>(row) * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
          ink += want;
          differ += Ink(*image, x, row) != want;
        }
      }
      return {ink > 0 && differ == 0 ? result : -2, spent};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 1);
    EXPECT_LT(cost.peakBytes, 32 << 20);
    steps[k] = cost.count;
    EXPECT_GT(steps[k], 0);
    EXPECT_LT(steps[k], 2 * (edges + int64_t{kWidth} * kRows)) << steps[k];
  }
  // A few steps for each edge added, and at most another pass over the page.
  EXPECT_LT(steps[1] - steps[0], 8 * (kEdges[1] - kEdges[0]) + int64_t{kWidth} * kRows)
      << steps[0] << " " << steps[1];
}

namespace {

// Ink that disagrees away from every edge: pixels whose 3 x 3 neighbourhood is uniform in both.
int64_t InnerDifferences(const CPixMap& ours, const CPixMap& theirs) {
  const int32_t w = ours.Width(), h = ours.Height();
  std::vector<uint8_t> a(static_cast<size_t>(w) * h), b(a.size());
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    theirs.GetRowRGBA(0, y, w, row.data());
    for (int32_t x = 0; x < w; ++x) {
      a[static_cast<size_t>(y) * w + x] = ours.GetPixel(x, y) != 0;
      b[static_cast<size_t>(y) * w + x] = row[static_cast<size_t>(x)].red < 128;
    }
  }
  auto uniform = [&](const std::vector<uint8_t>& m, int32_t x, int32_t y) {
    for (int32_t j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j)
      for (int32_t i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i)
        if (m[static_cast<size_t>(j) * w + i] != m[static_cast<size_t>(y) * w + x]) return false;
    return true;
  };
  int64_t differ = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (uniform(a, x, y) && uniform(b, x, y) && a[static_cast<size_t>(y) * w + x] != b[static_cast<size_t>(y) * w + x])
        ++differ;
  return differ;
}

}  // namespace

TEST(EpsConverter, RenderingEqualsGhostscriptsButForEdgePixels) {
  if (std::system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  // A triangle, a curved blob and a bar, with specks in the corners so that the points span the
  // bounding box Ghostscript crops to.
  const std::string drawing =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n%%BeginProlog\n"
      "/m {moveto} def /l {lineto} def /c {curveto} def /f {fill} def\n%%EndProlog\n"
      "0 0 m 1 0 l 0 1 l f 72 36 m 71 36 l 72 35 l f\n"
      "4 4 m 30 4 l 17 32 l f\n"
      "54 18 m 54 28 62 32 66 28 c 70 24 70 12 66 8 c 62 4 54 8 54 18 c f\n"
      "36 30 m 50 30 l 50 34 l 36 34 l f\n";
  lumitest::TempDir dir;
  const auto eps = dir / "drawing.eps";
  lumitest::WriteFileBytes(eps, std::vector<uint8_t>(drawing.begin(), drawing.end()));
  for (int32_t dpi : {72, 144, 300}) {
    const int32_t w = 72 * dpi / 72, h = 36 * dpi / 72;
    std::unique_ptr<CPixMap> ours;
    std::unique_ptr<COutlineContour> outline;
    ASSERT_EQ(RenderPostScript(drawing.data(), drawing.size(), w, h, ours, outline), 1);
    ASSERT_TRUE(ours);
    const auto png = dir / ("gs" + std::to_string(dpi) + ".png");
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pngmono -dEPSCrop -r" + std::to_string(dpi) +
                                " -sOutputFile='" + png.string() + "' '" + eps.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::unique_ptr<CPixMap> theirs = CPNGFileConverter().ReadPixMap(png.string());
    ASSERT_TRUE(theirs);
    ASSERT_EQ(theirs->Width(), w);
    ASSERT_EQ(theirs->Height(), h);
    EXPECT_EQ(InnerDifferences(*ours, *theirs), 0) << dpi << " dpi";
  }
}
