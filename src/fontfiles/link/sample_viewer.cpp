/*
 * Shows a sample text in a font of the editor at a series of sizes. Init has to run first: it maps
 * the text to slots of distinct characters and loads their outlines and advances over a session
 * that is closed again before it returns. Layout then places one line per size, Draw rasterizes
 * and paints those lines, and Measure adds up widths and heights from the same advances.
 */
#include "fontfiles/link/sample_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/beep.h"
#include "ui/draw_dc.h"
#include "ui/gdi_resources.h"

namespace {

constexpr int32_t kMaxDrawnSize = 24;
constexpr uint32_t kAndRop = 0x8800C6;
constexpr uint32_t kDefaultBeep = 1;
// DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX
constexpr uint32_t kLabelFormat = 0x08 | 0x20 | 0x100 | 0x800;

// Rounds to the nearest integer with halves going down: 2.5 gives 2 and -2.5 gives -3.
int32_t Round(double v) { return static_cast<int32_t>(std::ceil(v - 0.5)); }

}  // namespace

CKorvaneSampleViewer::CKorvaneSampleViewer() = default;
CKorvaneSampleViewer::~CKorvaneSampleViewer() = default;

void CKorvaneSampleViewer::Init(const uint16_t* text, int32_t length, int32_t fontIndex, bool grey) {
  if (grey) rasterizer_ = std::make_unique<CGraysRasterizer>(100);
  else rasterizer_ = std::make_unique<CBlackWhiteRasterizer>();
  text_ = text;
  // A null text or a negative length counts as empty, and then no session is opened.
  length_ = text ? std::max(0, length) : 0;
  if (length_ > 0) {
    slots_.assign(static_cast<size_t>(length_), -1);
    codes_.assign(static_cast<size_t>(length_), 0);
    distinct_ = AssignSlots();
    Load(fontIndex);
  }
  notLoaded_ = 0;
}

// Gives equal characters one slot, in order of first appearance, and relies on slots_ starting at
// -1. For the text abca, slots_ becomes 0, 1, 2, 0, codes_ starts with a, b, c, and the answer is
// 3.
int32_t CKorvaneSampleViewer::AssignSlots() {
  int32_t k = 0;
  for (int32_t i = 0; i < length_; ++i) {
    if (slots_[static_cast<size_t>(i)] != -1) continue;
    codes_[static_cast<size_t>(k)] = text_[i];
    for (int32_t j = i; j < length_; ++j)
      if (text_[j] == text_[i]) slots_[static_cast<size_t>(j)] = k;
    ++k;
  }
  return k;
}

void CKorvaneSampleViewer::Load(int32_t fontIndex) {
  const SAppSettings* settings = plat::AppSettings();
  LinkSession* session = nullptr;
  int32_t r = LinkOpenSession(settings ? settings->KVServer.ServerMode : 0, &session);
  if (r == 0) r = LinkCommand15(session, fontIndex, LINK_UNITS_PER_EM, 0, &unitsPerEm_);
  if (r == 0) {
    r = LinkCommand15(session, fontIndex, LINK_ASCENDER, 0, &ascender_);
    if (ascender_ == 0) ascender_ = 700;
  }
  if (r == 0) {
    r = LinkCommand15(session, fontIndex, LINK_DESCENDER, 0, &descent_);
    if (descent_ == 0) descent_ = -200;
    // Kept as a depth below the baseline, so that ascender_ + descent_ is the line height; the two
    // fallbacks give 700 + 200 = 900 units.
    descent_ = -descent_;
  }
  // Without an em the outlines have no scale: the sample stays empty.
  if (r == 0 && unitsPerEm_ > 0) {
    try {
      r = LinkFetchSample(session, fontIndex, unitsPerEm_, codes_.data(), distinct_, &outlines_, &advances_);
    } catch (...) {
      r = LINK_NO_MEMORY;
    }
  }
  if (r != 0) plat::SoundBeep(kDefaultBeep);
  // A failed connect also leaves a session to free, so the test is on the pointer and not on r.
  if (session) LinkCloseSession(session);
}

int32_t CKorvaneSampleViewer::Filled() const { return std::min(outlines_.Count(), advances_.Count()); }

int32_t CKorvaneSampleViewer::Advance(int32_t slot) const {
  // A short load has no advance for the later slots.
  return slot >= 0 && slot < Filled() ? advances_.Items()[slot] : 0;
}

std::vector<CKorvaneSampleViewer::Line> CKorvaneSampleViewer::Layout(int32_t top, const int32_t* sizes, int32_t n,
                                                                     int32_t labelHeight) const {
  std::vector<Line> lines;
  // No em, nothing to scale by.
  if (notLoaded_ || length_ == 0 || unitsPerEm_ <= 0 || !sizes) return lines;
  int32_t y = top + 1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = sizes[i];
    // Larger sizes are drawn at 24 and get a label that states the requested size.
    const int32_t d = s < kMaxDrawnSize ? s : kMaxDrawnSize;
    const double k = static_cast<double>(d) / unitsPerEm_;
    // With 1000 units per em, ascender 700, descent 200 and top 0, size 12 starts at 1, has its
    // baseline at 1 + 8 = 9 and puts the next line at 1 + 11 = 12.
    lines.push_back(Line{d, y, y + Round(ascender_ * k), s > kMaxDrawnSize});
    y += Round((ascender_ + descent_) * k);
    if (s > kMaxDrawnSize) y += labelHeight + 2;
  }
  return lines;
}

int32_t CKorvaneSampleViewer::Draw(CDrawDC& dc, const plat::Rect& rect, const int32_t* sizes, int32_t n) {
  if (notLoaded_) return 1;
  if (length_ == 0) return 0;
  CGdiResources* gdi = GdiResources();
  const int32_t labelHeight = gdi ? gdi->font1TextHeight : 0;
  const std::vector<Line> lines = Layout(rect.top, sizes, n, labelHeight);
  const int32_t filled = Filled();
  for (size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    const double k = static_cast<double>(line.size) / unitsPerEm_;
    std::vector<std::unique_ptr<CPixMap>> cache(static_cast<size_t>(filled));
    // Tells a slot whose rasterizing gave null from one not tried yet, so a repeated character
    // does not try again on this line.
    std::vector<bool> tried(static_cast<size_t>(filled), false);
    int32_t x = rect.left + 4;
    for (int32_t i = 0; i < length_; ++i) {
      const int32_t slot = slots_[static_cast<size_t>(i)];
      if (slot >= 0 && slot < filled) {
        if (!tried[static_cast<size_t>(slot)]) {
          tried[static_cast<size_t>(slot)] = true;
          cache[static_cast<size_t>(slot)].reset(
              outlines_.Items()[slot]->Rasterize(line.size, line.size, 0, *rasterizer_, 1, 0));
        }
        if (const CPixMap* image = cache[static_cast<size_t>(slot)].get(); image && dc.drawDC) {
          plat::Rect dest = image->GetBounds();
          dest.Offset(x, line.baseline);
          image->DrawToDC(*dc.drawDC, image->GetBounds(), false, &dest, nullptr);
        }
      }
      x += Round(Advance(slot) * k);
    }
    if (line.label && gdi) {
      const int32_t afterLine = line.top + Round((ascender_ + descent_) * k);
      plat::Rect r{rect.left + 4, afterLine - 3, rect.right - 3, afterLine - 3 + labelHeight};
      if (r.left > r.right) std::swap(r.left, r.right);
      if (r.top > r.bottom) std::swap(r.top, r.bottom);
      char label[32];
      // Layout adds one line per size, so l also indexes sizes, which still holds the value before
      // the cap.
      std::snprintf(label, sizeof label, "%dpt", sizes[l]);
      dc.SelectFont(gdi->Font(1));
      dc.SetTextColors(0x000000, 0xFFFFFF);
      dc.DrawTextROP(r, label, kLabelFormat, true, kAndRop);
    }
  }
  return n;
}

void CKorvaneSampleViewer::Measure(const int32_t* sizes, int32_t n, int32_t& width, int32_t& height) const {
  width = height = 0;
  if (notLoaded_ || length_ == 0 || unitsPerEm_ <= 0 || !sizes) return;
  for (int32_t i = 0; i < n; ++i) {
    const double k = static_cast<double>(sizes[i]) / unitsPerEm_;
    int32_t line = 0;
    // Each advance is rounded before it is added, as Draw does when it moves x: at size 12 and
    // 1000 units per em, ten advances of 520 give 60 pixels, not 62.
    for (int32_t p = 0; p < length_; ++p) line += Round(Advance(slots_[static_cast<size_t>(p)]) * k);
    width = std::max(width, line);
    height += Round((ascender_ + descent_) * k);
  }
}
