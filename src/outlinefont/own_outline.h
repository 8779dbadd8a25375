// While a glyph shows its blended instance in place of its own outline, the font operations
// that read or change the glyph's own data swap the instance out for their scope.
#pragma once

#include "engine/glyph.h"

class OWNOUTLINE {
public:
  explicit OWNOUTLINE(GLYPH* glyph) : glyph_(glyph && glyph->layerSwapped ? glyph : nullptr) {
    if (glyph_) glyph_->SwapLayer(0);
  }
  ~OWNOUTLINE() {
    if (glyph_) glyph_->SwapLayer(0);
  }
  OWNOUTLINE(const OWNOUTLINE&) = delete;
  OWNOUTLINE& operator=(const OWNOUTLINE&) = delete;

private:
  GLYPH* glyph_;
};
