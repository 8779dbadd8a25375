// Sheets of letters rendered with FreeType from fonts in Debian packages, as a scanner would
// give them (grey, index = darkness), with a record of every glyph drawn: its line, its
// baseline and the box of its pixels at the 50% threshold. And Separate Shapes run without
// its dialogs, as the action runs it. Header-only: the includer links FreeType and imagedoc.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imagedoc/separation/shape_separators.h"
#include "imagedoc/separation/shapes_list.h"
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/ops/threshold.h"
#include "platform/core/app_settings.h"

namespace textsheets {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* const kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline const char* const kLiberationMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
inline const char* const kNimbusRoman = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";

struct SGlyph {
  char32_t ch;
  int32_t line;
  int32_t baseline;  // the first row below the glyph's body
  plat::Rect ink;    // pixels of darkness 128 and more
};

class CSheet {
public:
  CSheet(int32_t width, int32_t height) : width_(width), height_(height), darkness(size_t(width) * height) {
    FT_Init_FreeType(&library_);
  }
  ~CSheet() {
    for (FT_Face f : faces_) FT_Done_Face(f);
    FT_Done_FreeType(library_);
  }
  CSheet(const CSheet&) = delete;
  CSheet& operator=(const CSheet&) = delete;

  static bool FontsThere(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
      if (!std::filesystem::exists(p)) return false;
    return true;
  }

  // Draws the text on the baseline from x, each glyph's advance widened by `spacing`; answers
  // the x after it. Glyphs without ink (spaces) leave no record. A transform (16.16, about the
  // pen's place on the baseline) slants or stretches each glyph as a hand would.
  int32_t Text(const char* font, int32_t pixels, int32_t x, int32_t baseline, const std::u32string& text,
               int32_t spacing, int32_t line, const FT_Matrix* transform = nullptr) {
    FT_Face face = Face(font);
    if (!face) return x;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    FT_Set_Transform(face, const_cast<FT_Matrix*>(transform), nullptr);
    for (char32_t ch : text) {
      if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
      const FT_GlyphSlot g = face->glyph;
      plat::Rect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (unsigned r = 0; r < g->bitmap.rows; ++r)
        for (unsigned c = 0; c < g->bitmap.width; ++c) {
          const int32_t px = x + g->bitmap_left + static_cast<int32_t>(c);
          const int32_t py = baseline - g->bitmap_top + static_cast<int32_t>(r);
          if (px < 0 || px >= width_ || py < 0 || py >= height_) continue;
          const uint8_t v = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c];
          uint8_t& d = darkness[static_cast<size_t>(py) * width_ + px];
          d = std::max(d, v);
          if (v >= 128) ink = plat::Rect{std::min(ink.left, px), std::min(ink.top, py), std::max(ink.right, px + 1),
                                         std::max(ink.bottom, py + 1)};
        }
      if (!ink.IsEmpty()) glyphs.push_back(SGlyph{ch, line, baseline, ink});
      x += static_cast<int32_t>(g->advance.x >> 6) + spacing;
    }
    FT_Set_Transform(face, nullptr, nullptr);
    return x;
  }

  void Fill(const plat::Rect& r, uint8_t value) {
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, height_); ++y)
      for (int32_t x = std::max(r.left, 0); x < std::min(r.right, width_); ++x)
        darkness[static_cast<size_t>(y) * width_ + x] = value;
  }

  // The sheet as an 8-bit grey image whose index is the darkness.
  std::unique_ptr<CPixMap> Grey(bool inverted = false) const {
    auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, width_, height_}, 8, GetSharedInvertedGrayPalette());
    for (int32_t y = 0; y < height_; ++y) {
      uint8_t* row = image->RowAddress(y);
      const uint8_t* d = darkness.data() + static_cast<size_t>(y) * width_;
      for (int32_t x = 0; x < width_; ++x) row[x] = inverted ? static_cast<uint8_t>(255 - d[x]) : d[x];
    }
    return image;
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

private:
  FT_Face Face(const char* path) {
    for (size_t k = 0; k < paths_.size(); ++k)
      if (paths_[k] == path) return faces_[k];
    FT_Face f = nullptr;
    if (FT_New_Face(library_, path, 0, &f) != 0) return nullptr;
    faces_.push_back(f);
    paths_.push_back(path);
    return f;
  }

  int32_t width_, height_;
  FT_Library library_ = nullptr;
  std::vector<FT_Face> faces_;
  std::vector<std::string> paths_;

public:
  std::vector<uint8_t> darkness;
  std::vector<SGlyph> glyphs;
};

// The free page: six lines in three sizes and three families, with descenders, dots, accents
// and a percent sign; letters kept a sixth of an em apart so that their boxes never overlap.
// The dotted letters stand in the right half of each line: turned, the left end of a line
// rises, and a dot there lies above the row its line makes (a cell joins a row only half
// inside it).
inline constexpr int32_t kFreePageLines = 6;
inline bool FreePageFontsThere() { return CSheet::FontsThere({kDejaVuSans, kLiberationSerif, kNimbusRoman}); }
inline std::unique_ptr<CSheet> FreePage() {
  static const int32_t sizes[kFreePageLines] = {48, 64, 80, 48, 64, 80};
  static const char* const fonts[] = {kDejaVuSans, kLiberationSerif, kNimbusRoman};
  auto sheet = std::make_unique<CSheet>(1600, 900);
  int32_t baseline = 0;
  for (int32_t line = 0; line < kFreePageLines; ++line) {
    const int32_t size = sizes[line];
    baseline += line == 0 ? size + 10 : size + sizes[line - 1] / 3 + 30;
    sheet->Text(fonts[line % 3], size, 40 + 13 * line, baseline, U"quartz wok fig! 7% jumpy \u00e4i;", size / 6, line);
  }
  return sheet;
}

// A turn about the centre of a sheet: where a point of the sheet goes.
struct STurn {
  STurn(const CSheet& sheet, double degrees)
      : c(std::cos(degrees * M_PI / 180.0)), s(std::sin(degrees * M_PI / 180.0)), cx(sheet.Width() / 2.0),
        cy(sheet.Height() / 2.0) {}
  double X(double x, double y) const { return c * (x - cx) - s * (y - cy) + cx; }
  double Y(double x, double y) const { return s * (x - cx) + c * (y - cy) + cy; }
  double c, s, cx, cy;
};

// The darkness at a pixel of the turned sheet, sampled back from the sheet.
inline double TurnedDarkness(const CSheet& sheet, const STurn& turn, int32_t x, int32_t y) {
  const int32_t w = sheet.Width(), h = sheet.Height();
  const auto at = [&](int32_t px, int32_t py) -> double {
    return px < 0 || py < 0 || px >= w || py >= h ? 0.0 : sheet.darkness[static_cast<size_t>(py) * w + px];
  };
  const double dx = x - turn.cx, dy = y - turn.cy;
  const double sx = turn.c * dx + turn.s * dy + turn.cx, sy = -turn.s * dx + turn.c * dy + turn.cy;
  const auto x0 = static_cast<int32_t>(std::floor(sx)), y0 = static_cast<int32_t>(std::floor(sy));
  const double fx = sx - x0, fy = sy - y0;
  return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) + fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
}

// The sheet turned, with paper grain and 400 specks of dust, in colour as a scanner would give
// it.
inline std::unique_ptr<CPixMap> TurnedNoisy(const CSheet& sheet, const STurn& turn, uint32_t seed) {
  const int32_t w = sheet.Width(), h = sheet.Height();
  std::mt19937 rng(seed);
  auto colour = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double d = std::clamp(TurnedDarkness(sheet, turn, x, y) + static_cast<double>(rng() % 25), 0.0, 255.0);
      const auto v = static_cast<uint32_t>(255 - d);
      row[static_cast<size_t>(x)] = SColorRGBA::FromWord(0xff000000u | v << 16 | v << 8 | v);
    }
    colour->PutRowRGBA(0, y, w, row.data());
  }
  for (int32_t k = 0; k < 400; ++k) {
    const int32_t x = static_cast<int32_t>(rng() % (w - 3)), y = static_cast<int32_t>(rng() % (h - 3));
    for (int32_t dy = 0; dy < 2; ++dy)
      for (int32_t dx = 0; dx < 3; ++dx) colour->SetPixel(x + dx, y + dy, 0xff101010u);
  }
  return colour;
}

// A scanned A4 page at 600 dpi (4960 pixels wide): lines of text 175 pixels apart, letters 100
// pixels high in three families, then paper grain and dust (specks of 1 to 9 pixels).
inline constexpr int32_t kPageWidth = 4960, kPageHeight = 7016;
inline std::unique_ptr<CSheet> ScannedPage(int32_t lines) {
  static const char* const fonts[] = {kDejaVuSans, kLiberationSerif, kNimbusRoman};
  static const std::u32string text =
      U"Sphinx of black quartz, judge my vow. The five boxing wizards jump quickly. Pack my box with "
      U"five dozen liquor jugs! How vexingly quick daft zebras jump; 0123456789 (&%@#?) ";
  auto sheet = std::make_unique<CSheet>(kPageWidth, 175 * lines + 120);
  size_t start = 0;
  for (int32_t line = 0; line < lines; ++line) {
    std::u32string part;
    for (size_t k = 0; k < 90; ++k) part += text[(start + k) % text.size()];
    start += 37;
    sheet->Text(fonts[line % 3], 100, 160, 150 + 175 * line, part, 8, line);
  }
  std::mt19937 rng(17);
  for (uint8_t& v : sheet->darkness) v = static_cast<uint8_t>(std::min<uint32_t>(255, v + rng() % 24));
  const int32_t h = sheet->Height();
  for (int i = 0; i < 20000 * h / kPageHeight; ++i) {
    const int32_t x = static_cast<int32_t>(rng() % (kPageWidth - 4)), y = static_cast<int32_t>(rng() % (h - 4));
    const int32_t n = 1 + static_cast<int32_t>(rng() % 3);
    sheet->Fill({x, y, x + n, y + n}, static_cast<uint8_t>(150 + rng() % 100));
  }
  return sheet;
}

// An empty printed template, landscape at 300 dpi: a grid of boxes ruled with 4-pixel lines,
// a black registration square in each corner and a line of text beside the grid.
struct STemplate {
  static constexpr int32_t kWidth = 3300, kHeight = 2550, kColumns = 12, kRows = 9, kBox = 200, kLine = 4;
  static constexpr int32_t kLeft = 300, kTop = 330;
  // The inside of a box: what a cell of the box covers.
  static plat::Rect Box(int32_t column, int32_t row) {
    const int32_t x = kLeft + column * kBox + kLine, y = kTop + row * kBox + kLine;
    return {x, y, x + kBox - kLine, y + kBox - kLine};
  }
};
// The template's ruled lines alone.
inline void RuleTemplate(CSheet& sheet) {
  using T = STemplate;
  const int32_t right = T::kLeft + T::kColumns * T::kBox + T::kLine, bottom = T::kTop + T::kRows * T::kBox + T::kLine;
  for (int32_t k = 0; k <= T::kRows; ++k) sheet.Fill({T::kLeft, T::kTop + k * T::kBox, right, T::kTop + k * T::kBox + T::kLine}, 255);
  for (int32_t k = 0; k <= T::kColumns; ++k)
    sheet.Fill({T::kLeft + k * T::kBox, T::kTop, T::kLeft + k * T::kBox + T::kLine, bottom}, 255);
}
inline std::unique_ptr<CSheet> EmptyTemplate() {
  using T = STemplate;
  auto sheet = std::make_unique<CSheet>(T::kWidth, T::kHeight);
  RuleTemplate(*sheet);
  const int32_t s = 80, m = 90;
  for (const plat::Point p : {plat::Point{m, m}, plat::Point{T::kWidth - m - s, m}, plat::Point{m, T::kHeight - m - s},
                              plat::Point{T::kWidth - m - s, T::kHeight - m - s}})
    sheet->Fill({p.x, p.y, p.x + s, p.y + s}, 255);
  sheet->Text(kDejaVuSans, 40, T::kLeft + T::kColumns * T::kBox + 44, T::kTop + 60, U"Name:", 0, 0);
  sheet->glyphs.clear();
  return sheet;
}
// The template filled in: a capital or a digit in each box, standing on a common baseline per
// row (glyphs in reading order, their line the row).
inline int32_t TemplateBaseline(int32_t row) { return STemplate::kTop + row * STemplate::kBox + 150; }
inline std::unique_ptr<CSheet> FilledTemplate() {
  using T = STemplate;
  static const std::u32string letters = U"ABCDEFGHKLMNPRSTUVWXYZ0123456789";
  auto sheet = EmptyTemplate();
  for (int32_t r = 0; r < T::kRows; ++r)
    for (int32_t c = 0; c < T::kColumns; ++c)
      sheet->Text(kDejaVuSans, 110, T::kLeft + c * T::kBox + 65, TemplateBaseline(r),
                  letters.substr(static_cast<size_t>(r * T::kColumns + c) % letters.size(), 1), 0, r);
  return sheet;
}

// Separate Shapes as its action runs it: the image thresholded to 1 bit (or copied when it
// is 1-bit), inverted in inverted mode, spots erased, the separator of the method, then the
// finishing steps.
inline void SeparateSheet(const CPixMap& image, CShapesList& list, const SAutosplitOptions& o) {
  SeparateImage(image, list, o);
}

}  // namespace textsheets
