/*
 * Keeps one process-wide table of colours by index, each with a solid brush made when first asked
 * for. Reads fall back to the button face for an unknown index, while writes skip it. Later colour
 * changes go through SetSysColors, which assigns over an existing brush in place, so a pointer
 * handed out earlier stays good and shows the new colour.
 */
#include "platform/gdi/sys_colors.h"

#include <array>
#include <memory>

#include "platform/gdi/gdi_objects.h"

namespace plat {

namespace {

constexpr std::array<ColorRef, kSysColorCount> kLight = [] {
  std::array<ColorRef, kSysColorCount> t{};
  // Indices without a line of their own below keep this grey: 10, 11, 25 and 27 to 30.
  t.fill(Rgb(0xEF, 0xEF, 0xEF));
  t[COLOR_SCROLLBAR] = Rgb(0xC8, 0xC8, 0xC8);
  t[COLOR_BACKGROUND] = Rgb(0x3A, 0x6E, 0xA5);
  t[COLOR_ACTIVECAPTION] = Rgb(0x99, 0xB4, 0xD1);
  t[COLOR_INACTIVECAPTION] = Rgb(0xBF, 0xCD, 0xDB);
  t[COLOR_MENU] = Rgb(0xF0, 0xF0, 0xF0);
  t[COLOR_WINDOW] = Rgb(0xFF, 0xFF, 0xFF);
  t[COLOR_WINDOWFRAME] = Rgb(0x64, 0x64, 0x64);
  t[COLOR_MENUTEXT] = Rgb(0, 0, 0);
  t[COLOR_WINDOWTEXT] = Rgb(0, 0, 0);
  t[COLOR_CAPTIONTEXT] = Rgb(0, 0, 0);
  t[COLOR_APPWORKSPACE] = Rgb(0xAB, 0xAB, 0xAB);
  t[COLOR_HIGHLIGHT] = Rgb(0x30, 0x8C, 0xC6);
  t[COLOR_HIGHLIGHTTEXT] = Rgb(0xFF, 0xFF, 0xFF);
  t[COLOR_BTNFACE] = Rgb(0xEF, 0xEF, 0xEF);
  t[COLOR_BTNSHADOW] = Rgb(0xA0, 0xA0, 0xA0);
  t[COLOR_GRAYTEXT] = Rgb(0x6D, 0x6D, 0x6D);
  t[COLOR_BTNTEXT] = Rgb(0, 0, 0);
  t[COLOR_INACTIVECAPTIONTEXT] = Rgb(0, 0, 0);
  t[COLOR_BTNHIGHLIGHT] = Rgb(0xFF, 0xFF, 0xFF);
  t[COLOR_3DDKSHADOW] = Rgb(0x69, 0x69, 0x69);
  t[COLOR_3DLIGHT] = Rgb(0xE3, 0xE3, 0xE3);
  t[COLOR_INFOTEXT] = Rgb(0, 0, 0);
  t[COLOR_INFOBK] = Rgb(0xFF, 0xFF, 0xE1);
  t[COLOR_HOTLIGHT] = Rgb(0x00, 0x66, 0xCC);
  return t;
}();

struct Table {
  std::array<ColorRef, kSysColorCount> colors = kLight;
  std::array<std::unique_ptr<Brush>, kSysColorCount> brushes;
};

Table& T() {
  static Table t;
  return t;
}

bool Known(int32_t index) { return index >= 0 && index < kSysColorCount; }

}  // namespace

ColorRef GetSysColor(int32_t index) { return T().colors[Known(index) ? index : COLOR_BTNFACE]; }

const Brush* GetSysColorBrush(int32_t index) {
  if (!Known(index)) index = COLOR_BTNFACE;
  auto& b = T().brushes[static_cast<size_t>(index)];
  // Made from the current colour, so changes set before the first request are included.
  if (!b) b = std::make_unique<Brush>(Brush::Solid(T().colors[static_cast<size_t>(index)]));
  return b.get();
}

// Entries apply in order, so the last of a repeated index wins. Turning white to black and back in
// one call still answers true, since each step counts as a change.
bool SetSysColors(std::span<const std::pair<int32_t, ColorRef>> colors) {
  bool changed = false;
  for (const auto& [index, color] : colors) {
    if (!Known(index) || T().colors[static_cast<size_t>(index)] == color) continue;
    T().colors[static_cast<size_t>(index)] = color;
    // Whoever holds the brush sees the new colour.
    if (auto& b = T().brushes[static_cast<size_t>(index)]) *b = Brush::Solid(color);
    changed = true;
  }
  return changed;
}

// Goes through SetSysColors instead of copying kLight, so brushes already made are recoloured too.
void ResetSysColors() {
  std::array<std::pair<int32_t, ColorRef>, kSysColorCount> all;
  for (int32_t i = 0; i < kSysColorCount; ++i) all[static_cast<size_t>(i)] = {i, kLight[static_cast<size_t>(i)]};
  SetSysColors(all);
}

}  // namespace plat
