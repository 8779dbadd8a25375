/*
 * Opens PostScript drawings as 1-bit images by way of an outline. Open reads the whole file,
 * measures the drawing with ReadPostScriptSize, has the host ask for an image size and passes the
 * result to RenderPostScript, which reads the data again at a much finer scale. There the outline
 * is moved to the origin, scaled, flipped and moved back before it is rasterized, and the caller
 * receives both the image and the outline that fits it. A return of 1 does not promise an image,
 * so callers must test the pointer as well.
 */
#include "imagedoc/io/eps_converter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/errors.h"
#include "imagedoc/document/image_doc.h"
#include "imagedoc/io/image_file_converter.h"
#include "imagedoc/document/new_image_limits.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/pix_map.h"

namespace {

// One PostScript unit is one pixel of the rendering, held at this many outline units.
constexpr int32_t kEpsEm = 32768;

}  // namespace

CEPSConverter::CEPSConverter() : CDocumentStorage("Encapsulated PostScript File", ".eps", kTypeEPSF, StorageFlag::open) {
  SetGroup(kGroupImage);
}

// The flags must equal the open flag exactly; a combination containing it gets 0.
int32_t CEPSConverter::CanHandle(uint32_t flags, LDocument*) { return flags == StorageFlag::open ? 1 : 0; }

int32_t CEPSConverter::Identify(const std::string& path) { return ReadFileHead(path, 4) == "%!PS" ? 1 : 0; }

int32_t CEPSConverter::Save(const std::string&, LDocument*) { return -1; }

LDocument* CEPSConverter::Open(CStorageManager*, const std::string& path) {
  SetPath(path);
  MemHandlePtr bytes = ReadWholeFile(path);
  const char* data = bytes ? reinterpret_cast<const char*>(bytes->data) : nullptr;
  const size_t size = bytes ? bytes->size : 0;
  int32_t width = 0, height = 0;
  if (!data || !ReadPostScriptSize(data, size, width, height) || width < 1 || height < 1) {
    ShowFileReadError(path);
    return nullptr;
  }
  // Taken from the measured size, before fitting rounds or shrinks the two sides.
  const double proportion = static_cast<double>(height) / width;
  FitSizeTo2048(width, height);
  CImageDocHost* host = ImageDocHost();
  if (!host || !host->AskImageSize(width, height, proportion)) return nullptr;

  std::unique_ptr<CPixMap> image;
  std::unique_ptr<COutlineContour> outline;
  const int32_t rendered = RenderPostScript(data, size, width, height, image, outline);
  if (rendered <= 0 || !image) {
    ShowFileReadError(path);
    return nullptr;
  }
  // The image is handed over, while the outline stays owned by the local pointer and is freed when
  // this function returns.
  auto* document = new CImgImportDocument(std::move(image), outline.get(), rendered, &path, kTypeEPSF);
  document->InvalidateView();
  return document;
}

int32_t ReadPostScriptSize(const char* data, size_t size, int32_t& width, int32_t& height) {
  COutlineContour outline;
  // Read at one outline unit per PostScript unit, so differences between points are the size
  // itself.
  outline.ReadEps(data, size, 1);
  if (outline.PointCount() == 0) return 0;
  int64_t left = 32767, top = 32767, right = -32767, bottom = -32767;
  for (int32_t i = 0; i < outline.PointCount(); ++i) {
    const SOutlinePoint& p = outline.Point(i);
    left = std::min<int64_t>(left, p.x);
    right = std::max<int64_t>(right, p.x);
    top = std::min<int64_t>(top, p.y);
    bottom = std::max<int64_t>(bottom, p.y);
  }
  // The difference of two 32-bit coordinates may need 33 bits: from -2000000000 to 2000000000 is
  // 4000000000, which is held to INT32_MAX.
  const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); };
  width = clamp(right - left);
  height = clamp(bottom - top);
  return 1;
}

int32_t RenderPostScript(const char* data, size_t size, int32_t width, int32_t height, std::unique_ptr<CPixMap>& image,
                         std::unique_ptr<COutlineContour>& outline) {
  image.reset();
  outline = std::make_unique<COutlineContour>(kEpsEm);
  outline->ReadEps(data, size, kEpsEm);
  SPixelBox box;
  if (outline->PointCount() == 0 || !outline->GetBounds(box)) {
    outline.reset();
    return -1;
  }
  // Whole pixels only: a box 98304 units wide is 3 pixels, and one under 32768 units counts as 0
  // and gives no image.
  const int64_t pixelWidth = (int64_t{box.right} - box.left) / kEpsEm;
  const int64_t pixelHeight = (int64_t{box.bottom} - box.top) / kEpsEm;
  if (pixelWidth <= 0 || pixelHeight <= 0) {
    outline.reset();
    return 1;
  }
  // A drawing 3 pixels wide asked for at 300 gets a factor of 100. Each axis has its own factor,
  // so the proportions may change.
  const double sx = width > 0 ? static_cast<double>(width) / static_cast<double>(pixelWidth) : 1.0;
  const double sy = height > 0 ? static_cast<double>(height) / static_cast<double>(pixelHeight) : 1.0;
  // Taken to the origin before scaling, so that a drawing placed far out on the page scales
  // as one near it does; points that would leave the outline's range give no image.
  int64_t reachX = 0, reachY = 0;
  for (int32_t i = 0; i < outline->PointCount(); ++i) {
    const SOutlinePoint& p = outline->Point(i);
    reachX = std::max(reachX, std::abs(int64_t{p.x} - box.left));
    reachY = std::max(reachY, std::abs(int64_t{p.y} - box.top));
  }
  // 2^29 units are 16384 pixels at 32768 units each. INT32_MIN is ruled out as well, because the
  // negation in the Offset below would overflow.
  constexpr double kReach = double{1 << 29};
  if (box.left == INT32_MIN || box.top == INT32_MIN || reachX > (int64_t{1} << 30) || reachY > (int64_t{1} << 30) ||
      static_cast<double>(reachX) * sx > kReach || static_cast<double>(reachY) * sy > kReach) {
    outline.reset();
    return 1;
  }
  outline->Offset(-box.left, -box.top);
  // The negative factor turns PostScript's upward y axis into the image's downward one.
  const double origin[2] = {0.0, 0.0};
  outline->Scale(sx, -sy, origin);
  if (!outline->GetBounds(box)) {
    outline.reset();
    return 1;
  }
  // The flip has put the drawing on the other side of the x axis, so the new bounds are used to
  // bring its corner back to the origin.
  outline->Offset(-box.left, -box.top);

  CBlackWhiteRasterizer blackAndWhite;
  image.reset(outline->Rasterize(1.0, 1.0, 0.0, blackAndWhite, 0, 0));
  if (!image) {
    outline.reset();
    return 1;
  }
  // The rasterizer's rows reach past the drawing; the page is the size asked for, its pixels
  // where the outline has them.
  const auto side = [](int32_t asked, int64_t own) {
    return static_cast<int32_t>(std::clamp<int64_t>(asked > 0 ? asked : own, 1, 32767));
  };
  std::unique_ptr<CPixMap> page;
  try {
    page = std::make_unique<CPixMap>(plat::Rect{0, 0, side(width, pixelWidth), side(height, pixelHeight)}, 1);
  } catch (const CodedError&) {
  }
  // A page that could not be allocated drops the image but keeps the outline, and still returns 1.
  if (!page || !page->HasPixels()) {
    image.reset();
    return 1;
  }
  page->CopyFrom(*image);
  image = std::move(page);
  return 1;
}
