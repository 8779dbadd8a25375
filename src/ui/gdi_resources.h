// The table of pens, brushes, bitmaps and fonts that views, panels and controls share,
// addressed by fixed index. Built once after the main frame and deleted at exit; an index
// nobody filled grows its list and answers null, which drawing takes as nothing. Colours,
// styles and fonts marked as preferences come from EnginePrefs() (engine_prefs.h lists which
// field feeds which entry).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_objects.h"

// What the table needs to know of the display.
struct DisplayDesc {
  bool palette = false;    // a palette device
  int32_t colours = 0;     // its colour count when it is one
  int32_t bitsPixel = 32;  // the platform's screen
};

class CGdiResources {
public:
  explicit CGdiResources(const DisplayDesc& display = {});
  ~CGdiResources();
  CGdiResources(const CGdiResources&) = delete;
  CGdiResources& operator=(const CGdiResources&) = delete;

  const plat::Pen* Pen(int32_t index);
  const plat::Brush* Brush(int32_t index);
  plat::Bitmap* Bitmap(int32_t index);
  const plat::Font* Font(int32_t index);
  int32_t PenCount() const { return static_cast<int32_t>(pens_.size()); }
  int32_t BrushCount() const { return static_cast<int32_t>(brushes_.size()); }
  int32_t BitmapCount() const { return static_cast<int32_t>(bitmaps_.size()); }
  int32_t FontCount() const { return static_cast<int32_t>(fonts_.size()); }

  // Each replaces exactly the entries its source feeds, after that source changed.
  void RebuildPreferencePens();
  void RebuildSystemColors();
  void RebuildFonts();

  // As built.
  int32_t bitmapCount = 0;
  int32_t penCount = 0;
  int32_t brushCount = 0;
  int32_t fontCount = 0;
  int32_t trueColor = 1;
  uint8_t greyLevel = 0x3F;
  plat::ColorRef hatchColor = 0x3F3F3F;
  plat::ColorRef lightGrey = 0xC0C0C0;
  // "HHH" measured in fonts 1 and 0, at least 8.
  int32_t font1TextHeight = 8;
  int32_t font0TextHeight = 8;

private:
  template <class T>
  static T* Grow(std::vector<std::unique_ptr<T>>& list, int32_t index);
  void SetPen(int32_t index, int32_t style, plat::ColorRef colour);
  void SetBrush(int32_t index, plat::Brush brush);

  std::vector<std::unique_ptr<plat::Pen>> pens_;
  std::vector<std::unique_ptr<plat::Bitmap>> bitmaps_;
  std::vector<std::unique_ptr<plat::Brush>> brushes_;
  std::vector<std::unique_ptr<plat::Font>> fonts_;
};

// The colour of pen 4: the metric line colour with its saturation raised by 27 %.
plat::ColorRef BoostSaturation();
// The same for any colour and factor; a saturation of 1 or more is left as it is.
plat::ColorRef BoostSaturation(plat::ColorRef colour, double factor);

// A bitmap resource loaded by number: a mono bitmap when it is declared 1-bit (dark pixels
// clear, drawn in the text colour), else a colour surface over white. Null when missing.
std::unique_ptr<plat::Bitmap> LoadResourceBitmap(uint32_t id);
std::unique_ptr<plat::MonoBitmap> LoadMonoResource(uint32_t id);

// The shared table, null before CreateGdiResources and after DeleteGdiResources.
CGdiResources* GdiResources();
CGdiResources* CreateGdiResources();  // once; answers the table
void DeleteGdiResources();
