#include "ui/gdi_resources.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/sys_colors.h"

namespace {

CGdiResources* gTable = nullptr;

constexpr plat::ColorRef kBlack = 0x000000, kLightGrey = 0xC0C0C0, kRed = 0x0000FF, kGrey = 0x808080,
                         kWhite = 0xFFFFFF, kDarkGrey = 0x3F3F3F;

int32_t MeasureHHH(const plat::Font* font) {
  if (!font) return 8;
  const int32_t h = font->TextExtent(U"HHH").cy;
  return h < 8 ? 8 : h;
}

}  // namespace

template <class T>
T* CGdiResources::Grow(std::vector<std::unique_ptr<T>>& list, int32_t index) {
  if (index < 0) return nullptr;
  if (static_cast<size_t>(index) >= list.size()) list.resize(static_cast<size_t>(index) + 1);
  return list[static_cast<size_t>(index)].get();
}

CGdiResources::CGdiResources() {
  auto pen = [this](int32_t i, plat::ColorRef c) {
    Grow(pens_, i);
    pens_[static_cast<size_t>(i)] = std::make_unique<plat::Pen>(plat::PS_SOLID, 0, c);
  };
  pen(0, kBlack);
  pen(1, kLightGrey);
  pen(2, kRed);
  pen(7, kGrey);
  pen(8, kWhite);
  Grow(brushes_, 7);
  brushes_[7] = std::make_unique<plat::Brush>(plat::Brush::Solid(kDarkGrey));
  RebuildSystemColors();
  Grow(fonts_, 4);
  fonts_[0] = plat::Font::CreatePointFont(60, "Small Fonts");
  fonts_[4] = plat::Font::CreatePointFont(70, "Microsoft Sans Serif");
  font0TextHeight = MeasureHHH(fonts_[0].get());
}

CGdiResources::~CGdiResources() = default;

void CGdiResources::RebuildSystemColors() {
  Grow(brushes_, 9);
  brushes_[9] = std::make_unique<plat::Brush>(plat::Brush::Solid(plat::GetSysColor(plat::COLOR_BTNFACE)));
}

const plat::Pen* CGdiResources::Pen(int32_t index) { return Grow(pens_, index); }
const plat::Brush* CGdiResources::Brush(int32_t index) { return Grow(brushes_, index); }
const plat::Font* CGdiResources::Font(int32_t index) { return Grow(fonts_, index); }

CGdiResources* GdiResources() { return gTable; }

CGdiResources* CreateGdiResources() {
  if (!gTable) gTable = new CGdiResources;
  return gTable;
}

void DeleteGdiResources() {
  delete gTable;
  gTable = nullptr;
}
