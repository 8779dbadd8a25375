// While a glyph shows its second layer in place of its own outline, code that reads or changes
// the glyph's own data (font operations, file writers) swaps the layer out for its scope.
#pragma once

#include "engine/glyph/glyph.h"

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
