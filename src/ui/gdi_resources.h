// The table of pens, brushes and fonts that views, panels and controls share, addressed by
// fixed index. Built once after the main frame and deleted at exit; an index nobody filled
// grows its list and answers null, which drawing takes as nothing.
//
// The entries built: pens 0 black, 1 light grey, 2 red, 7 grey, 8 white (tool feedback);
// brushes 7 dark grey, 9 the button face (the views' background); fonts 0 (captions of the
// views) and 4 (tools).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi_objects.h"

class CGdiResources {
public:
  CGdiResources();
  ~CGdiResources();
  CGdiResources(const CGdiResources&) = delete;
  CGdiResources& operator=(const CGdiResources&) = delete;

  const plat::Pen* Pen(int32_t index);
  const plat::Brush* Brush(int32_t index);
  const plat::Font* Font(int32_t index);
  int32_t PenCount() const { return static_cast<int32_t>(pens_.size()); }
  int32_t BrushCount() const { return static_cast<int32_t>(brushes_.size()); }
  int32_t FontCount() const { return static_cast<int32_t>(fonts_.size()); }

  // Brush 9 and the system colours that made it, after the colours changed.
  void RebuildSystemColors();

  // "HHH" measured in fonts 0 and 1, at least 8.
  int32_t font0TextHeight = 8;
  int32_t font1TextHeight = 8;

private:
  template <class T>
  static T* Grow(std::vector<std::unique_ptr<T>>& list, int32_t index);

  std::vector<std::unique_ptr<plat::Pen>> pens_;
  std::vector<std::unique_ptr<plat::Brush>> brushes_;
  std::vector<std::unique_ptr<plat::Font>> fonts_;
};

// The shared table, null before CreateGdiResources and after DeleteGdiResources.
CGdiResources* GdiResources();
CGdiResources* CreateGdiResources();  // once; answers the table
void DeleteGdiResources();
