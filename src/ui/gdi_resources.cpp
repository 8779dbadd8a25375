/*
 * Builds and owns the shared table of drawing objects. The constructor loads the bitmaps, fills
 * the fixed brushes and pens, then calls the three Rebuild methods, which can run again later when
 * preferences, system colours or fonts change. Replacing an entry destroys the old object, so a
 * pointer taken from the table must be fetched again after a rebuild. One global instance is
 * created on demand and deleted explicitly.
 */
#include "ui/gdi_resources.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/core/engine_prefs.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/sys_colors.h"
#include "ui/hls.h"
#include "ui/ui_res.h"

using plat::ColorRef;

namespace {

CGdiResources* gTable = nullptr;

constexpr int32_t kBitmaps = 17, kPens = 35, kBrushes = 13, kFonts = 7;

// Bitmap 0 follows the marker-set preference; the rest are fixed.
constexpr uint32_t kBitmapIds[kBitmaps] = {
    IDB_MARKERS,       IDB_COLOUR_CHIPS,  IDB_EDITOR_ICONS,      IDB_DIGITS_6X8, IDB_DIGITS_4X5,      IDB_METRIC_MARKERS,
    IDB_ANCHOR_MARKERS, IDB_LABEL_TILE,   IDB_NODE_MARKERS,      IDB_MARKERS_8X7, IDB_CROSSHAIR_MARKERS, IDB_LETTER_TILES,
    IDB_NOTE_ICONS,    IDB_DOTTED_CROSSHAIR, IDB_MARKS_11,       IDB_DOTTED_MARKS, IDB_MARKERS};

struct FixedPen {
  int32_t index, style;
  ColorRef colour;
};
// Indices left out here come from RebuildPreferencePens and RebuildSystemColors; together the
// three sources fill 0 to 34. Colours have red in the low byte, so 0x0000FF is red.
constexpr FixedPen kFixedPens[] = {
    {0, plat::PS_SOLID, 0x000000},  {1, plat::PS_SOLID, 0xC0C0C0},  {2, plat::PS_SOLID, 0x0000FF},
    {3, plat::PS_DOT, 0x50AC50},    {6, plat::PS_SOLID, 0xC0C0C0},  {7, plat::PS_SOLID, 0x808080},
    {8, plat::PS_SOLID, 0xFFFFFF},  {10, plat::PS_DASH, 0x00FF00},  {13, plat::PS_SOLID, 0x8080FF},
    {14, plat::PS_SOLID, 0xFF8080}, {15, plat::PS_SOLID, 0x00FF00}, {16, plat::PS_SOLID, 0xFFFF00},
    {17, plat::PS_DOT, 0x808000},   {18, plat::PS_DOT, 0xFFFF00},   {20, plat::PS_SOLID, 0x808000},
    {21, plat::PS_SOLID, 0xC0C000}, {26, plat::PS_DOT, 0x000000},   {30, plat::PS_SOLID, 0xD2D2D2},
    {33, plat::PS_SOLID, 0xB0F0B0},
};

// Drops the top byte, leaving a plain RGB value.
ColorRef Pref(int32_t colour) { return static_cast<ColorRef>(colour) & 0xFFFFFF; }

int32_t MeasureHHH(const plat::Font* font) {
  if (!font) return 8;
  return std::max(font->TextExtent(U"HHH").cy, 8);
}

std::unique_ptr<plat::Font> PrefFont(int32_t slot) {
  const INTERFACEFONT& f = EnginePrefs().interfaceFonts[slot];
  // strnlen bounds the read, because a face name that fills its array has no terminator.
  return plat::Font::CreatePointFont(f.size, std::string_view(f.face, strnlen(f.face, sizeof f.face)));
}

}  // namespace

std::unique_ptr<plat::MonoBitmap> LoadMonoResource(uint32_t id) {
  const plat::Picture* p = plat::LoadResourcePicture(id, plat::ImageKind::bitmap);
  if (!p) return nullptr;
  auto strip = std::make_unique<plat::MonoBitmap>(p->Width(), p->Height());
  for (int32_t y = 0; y < p->Height(); ++y)
    for (int32_t x = 0; x < p->Width(); ++x) {
      const uint32_t w = p->Colour().At(x, y);
      const int32_t sum = static_cast<int32_t>((w >> 16 & 255) + (w >> 8 & 255) + (w & 255));
      // A set bit is a light pixel. The limit is about half of 3 x 255: 0x7F7F7F sums to 381 and
      // stays clear, 0x808080 sums to 384 and is set. Pixels less than half opaque count as light,
      // whatever their colour.
      strip->Set(x, y, p->AlphaAt(x, y) < 128 || sum >= 383);
    }
  return strip;
}

std::unique_ptr<plat::Bitmap> LoadResourceBitmap(uint32_t id) {
  const plat::ImageResource* r = plat::FindImageResource(id, plat::ImageKind::bitmap);
  if (!r) return nullptr;
  if (r->depth == 1) return LoadMonoResource(id);
  const plat::Picture* p = plat::LoadResourcePicture(id, plat::ImageKind::bitmap);
  return p ? p->Flatten(0xFFFFFF) : nullptr;
}

ColorRef BoostSaturation(ColorRef colour, double factor) {
  Hls hls = RgbToHls(colour);
  if (hls.s >= 1.0) return colour & 0xFFFFFF;
  // Capped at full saturation: with a factor of 1.27, 0.5 becomes 0.635, while 0.9 would become
  // 1.143 and is held at 1. A grey has saturation 0 and so stays grey.
  hls.s = std::min(hls.s * factor, 1.0);
  return HlsToRgb(hls);
}

ColorRef BoostSaturation() { return BoostSaturation(Pref(EnginePrefs().colour7), 1.27); }

template <class T>
T* CGdiResources::Grow(std::vector<std::unique_ptr<T>>& list, int32_t index) {
  if (index < 0) return nullptr;
  // The list only grows, and new entries are null. Objects already in it keep their address,
  // because the vector moves the owning pointers and not the objects.
  if (static_cast<size_t>(index) >= list.size()) list.resize(static_cast<size_t>(index) + 1);
  return list[static_cast<size_t>(index)].get();
}

// The index must not be negative: Grow refuses such an index without making room, and the
// subscript below does not check it.
void CGdiResources::SetPen(int32_t index, int32_t style, ColorRef colour) {
  Grow(pens_, index);
  pens_[static_cast<size_t>(index)] = std::make_unique<plat::Pen>(style, 0, colour);
}

void CGdiResources::SetBrush(int32_t index, plat::Brush brush) {
  Grow(brushes_, index);
  brushes_[static_cast<size_t>(index)] = std::make_unique<plat::Brush>(brush);
}

CGdiResources::CGdiResources(const DisplayDesc& display) {
  // 0 for a palette device of at most 256 colours or a 1-bit screen; the default description gives
  // 1.
  trueColor = ((display.palette && display.colours <= 256) || display.bitsPixel <= 1) ? 0 : 1;

  bitmaps_.resize(kBitmaps);
  for (int32_t i = 0; i < kBitmaps; ++i) {
    // The preference is read only here. No Rebuild method touches the bitmaps, so a change shows
    // once the table is built anew.
    const uint32_t id = (i == 0 && EnginePrefs().altFirstBitmap == 0) ? IDB_MARKERS_LARGE : kBitmapIds[i];
    bitmaps_[static_cast<size_t>(i)] = LoadResourceBitmap(id);
  }

  SetBrush(0, plat::Brush::Solid(0xE0FFFF));
  SetBrush(1, plat::Brush::Solid(0xFFFF00));
  SetBrush(2, plat::Brush::Solid(0x80FFFF));
  SetBrush(3, plat::Brush::Solid(0x00C0C0));
  // Alternating rows of 10101010 and 01010101 make a one-pixel checkerboard.
  SetBrush(4, plat::Brush::MonoPattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}));
  SetBrush(5, plat::Brush::Solid(0x0000FF));
  SetBrush(6, plat::Brush::Solid(0xFFFF00));
  SetBrush(7, plat::Brush::Solid(0x3F3F3F));
  greyLevel = trueColor ? 0x3F : 0x80;
  // Repeats the level in all three channels, 0x3F giving 0x3F3F3F; it has to be set before brush 8
  // is made from it.
  hatchColor = greyLevel * 0x010101u;
  lightGrey = 0xC0C0C0;
  SetBrush(8, plat::Brush::Hatch(plat::HS_FDIAGONAL, hatchColor));
  SetBrush(11, plat::Brush::Solid(0xC8C8C8));

  for (const FixedPen& p : kFixedPens) SetPen(p.index, p.style, p.colour);
  RebuildPreferencePens();
  RebuildSystemColors();
  RebuildFonts();

  // These stay at the built sizes, while PenCount() and its siblings follow the lists, which a
  // request for a higher index can lengthen.
  bitmapCount = kBitmaps;
  penCount = kPens;
  brushCount = kBrushes;
  fontCount = kFonts;
}

CGdiResources::~CGdiResources() = default;

void CGdiResources::RebuildPreferencePens() {
  const ENGINEPREFS& p = EnginePrefs();
  SetPen(5, p.penStyle1, Pref(p.colour7));
  // Pen 4 is derived from colour7, the same preference that pen 5 shows unchanged, so both must be
  // renewed together.
  SetPen(4, p.penStyle2, BoostSaturation());
  SetPen(12, plat::PS_SOLID, Pref(p.colour1));
  SetPen(19, plat::PS_SOLID, Pref(p.colour2));
  SetPen(28, plat::PS_SOLID, Pref(p.colour5));
  SetPen(34, plat::PS_SOLID, Pref(p.colour6));
  SetBrush(12, plat::Brush::Solid(Pref(p.colour6)));
  SetPen(27, plat::PS_SOLID, Pref(p.colour4));
  SetPen(29, plat::PS_SOLID, Pref(p.colour8));
  SetPen(31, plat::PS_SOLID, Pref(p.colour9));
  SetPen(9, plat::PS_DOT, Pref(p.colour12));
  SetPen(11, plat::PS_DOT, Pref(p.colour13));
  SetPen(32, plat::PS_SOLID, Pref(p.colour10));
}

void CGdiResources::RebuildSystemColors() {
  SetBrush(9, plat::Brush::Solid(plat::GetSysColor(plat::COLOR_BTNFACE)));
  SetBrush(10, plat::Brush::Solid(plat::GetSysColor(plat::COLOR_BTNSHADOW)));
  SetPen(22, plat::PS_SOLID, plat::GetSysColor(plat::COLOR_3DDKSHADOW));
  SetPen(23, plat::PS_SOLID, plat::GetSysColor(plat::COLOR_BTNFACE));
  SetPen(24, plat::PS_SOLID, plat::GetSysColor(plat::COLOR_BTNSHADOW));
  SetPen(25, plat::PS_SOLID, plat::GetSysColor(plat::COLOR_BTNHIGHLIGHT));
}

void CGdiResources::RebuildFonts() {
  // Makes room up to the last font first, since the assignments below index the list directly.
  Grow(fonts_, kFonts - 1);
  fonts_[0] = PrefFont(2);
  font0TextHeight = MeasureHHH(fonts_[0].get());
  fonts_[1] = PrefFont(3);
  font1TextHeight = MeasureHHH(fonts_[1].get());
  fonts_[2] = PrefFont(4);
  fonts_[3] = PrefFont(5);
  fonts_[4] = PrefFont(6);
  if (fonts_[0]) {
    plat::FontDesc turned = fonts_[0]->Desc();
    // Font 5 is font 0 turned by 90 degrees, the angles being in tenths of a degree. It must
    // follow the creation of font 0 and is null when that failed.
    turned.escapement = turned.orientation = 900;
    fonts_[5] = std::make_unique<plat::Font>(turned);
  } else {
    fonts_[5].reset();
  }
  fonts_[6] = PrefFont(8);
}

// The accessors hand out pointers the table still owns, valid until that entry is replaced or the
// table deleted.
const plat::Pen* CGdiResources::Pen(int32_t index) { return Grow(pens_, index); }
const plat::Brush* CGdiResources::Brush(int32_t index) { return Grow(brushes_, index); }
plat::Bitmap* CGdiResources::Bitmap(int32_t index) { return Grow(bitmaps_, index); }
const plat::Font* CGdiResources::Font(int32_t index) { return Grow(fonts_, index); }

CGdiResources* GdiResources() { return gTable; }

CGdiResources* CreateGdiResources() {
  if (!gTable) gTable = new CGdiResources;
  return gTable;
}

void DeleteGdiResources() {
  delete gTable;
  // Clearing the pointer lets GdiResources() answer null and a later CreateGdiResources() build a
  // new table.
  gTable = nullptr;
}
