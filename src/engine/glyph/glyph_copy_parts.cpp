// Selective copies between glyphs of the same master count, and side bearings lined up with
// another glyph's, over the whole outline or along bars at given heights.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/render_iterators.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Returns a malloc block because CopyParts releases tripleList with std::free. Null or
// non-positive input gives null, which the caller turns into a length of 0.
uint8_t* CopyBytes(const uint8_t* bytes, int32_t n) {
  if (!bytes || n <= 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
  if (!copy) throw EngineException(ErrCode::kMemFullError, "glyph parts");
  std::memcpy(copy, bytes, static_cast<size_t>(n));
  return copy;
}

// Left side and right bearing of one master: by the box, or where found along the bar.
struct Bearings {
  int32_t left;
  int32_t right;
};

// Takes the bearings from the bounding box first, with a band so tall that it takes in the whole
// outline, and lets the bar replace them only when it crosses something. With advance 600, a box
// from 50 to 540 gives {50, 60}, and a bar extent of 80 to 500 gives {80, 100}.
Bearings Measure(const GLYPH& g, int32_t master, const GLYPHARRAY* glyphs, bool bar, int32_t barY) {
  BOUNDS box;
  g.GetBoundsInBand(master, &box, glyphs, 0, -1000000, 1000000, 0);
  const int32_t advance = g.metrics[master].x;
  Bearings b = {box.xMin, advance - box.xMax};
  int32_t left = 0, right = 0;
  if (bar && g.MeasureBarExtent(master, barY, &left, &right, glyphs)) b = {left, advance - right};
  return b;
}

}  // namespace

// Returns 1 with both coordinates set, or 0 with *left and *right untouched when the master is out
// of range or the bar crosses nothing.
int32_t GLYPH::MeasureBarExtent(int32_t master, int32_t barY, int32_t* left, int32_t* right,
                                const GLYPHARRAY* glyphs) const {
  if (master < 0 || master >= masters) return 0;
  std::unique_ptr<GLYPH> decomposed;
  const CONTOUR* outline = this;
  if (glyphs && ComponentCount() > 0) {
    // Components are held apart from the contour, so they are dissolved into a scratch copy, which
    // leaves this glyph unchanged.
    decomposed = std::make_unique<GLYPH>(this);
    decomposed->Decompose(glyphs, 0);
    outline = decomposed.get();
  }
  BAR_ITERATOR bar(barY);
  RENDER_CONTOUR_ITERATOR render(&bar);
  outline->Iterate(&render, master, 0, EnginePrefs().openContoursApart ? 1 : 0);
  if (bar.minX == BAR_ITERATOR::kNoCrossing) return 0;
  *left = bar.minX;
  *right = bar.maxX;
  return 1;
}

void GLYPH::CopyParts(const GLYPH* s, int32_t parts, int32_t componentGlyph, GLYPHARRAY* targetGlyphs,
                      GLYPHARRAY* sourceGlyphs, int32_t sourceBarY, int32_t targetBarY) {
  if (!s || s->masters != masters) return;
  // The parts land on the glyph's own outline, not on a swapped-in layer.
  const bool swapped = layerSwapped != 0;
  if (swapped) SwapLayer(0);

  if (parts & 0x0001) {
    if (parts & 0x2000)
      ClearData();
    else
      InvalidateDerived();
    // The qualified call copies only the contour part, so the components have to follow
    // separately.
    CONTOUR::Assign(*s);
    if (s->components)
      EnsureComponents()->Assign(*s->components);
    else
      components.reset();
  }
  if (parts & 0x0400) {
    if (s->layer) {
      if (layer)
        layer->Copy(s->layer.get());
      else
        layer = std::make_unique<CONTOUR>(s->layer.get());
      layerWeights.Assign(&s->layerWeights);
      std::copy(s->layerMetrics, s->layerMetrics + kMasterCapacity, layerMetrics);
    } else {
      layer.reset();
    }
  }
  if (parts & 0x0040) {
    if (s->guides) {
      EnsureGuides()->Assign(s->guides.get());
    } else {
      guides.reset();
    }
  }
  if (parts & 0x0080) {
    std::free(tripleList);
    tripleList = CopyBytes(s->tripleList, s->tripleListLength);
    tripleListLength = tripleList ? s->tripleListLength : 0;
  }
  if (parts & 0x0200) {
    if (!s->image.IsEmpty()) {
      s->image.CopyTo(&image);
      imageBounds = s->imageBounds;
    } else {
      image.Destroy();
    }
  }
  if (parts & 0x0100) imagePieces.Assign(&s->imagePieces);
  // The component is a glyph index, so it is added only when both sides index the same array.
  if ((parts & 0x0800) && componentGlyph >= 0 && targetGlyphs == sourceGlyphs)
    AddComponent(nullptr, componentGlyph, targetGlyphs, nullptr, 0);
  if (parts & 0x8000) tag = s->tag;

  if (parts & 0x0006) {
    const bool bars = parts & 0x1000;
    for (int32_t i = 0; i < masters; ++i) {
      // Both measurements precede any change. With from {50, 60}, to {30, 40} and advance 500, the
      // left step shifts by 20 and widens the advance to 520, so the right bearing is still 40 and
      // the right step can use it to reach 540.
      const Bearings from = Measure(*s, i, sourceGlyphs, bars, sourceBarY);
      const Bearings to = Measure(*this, i, targetGlyphs, bars, targetBarY);
      if (parts & 0x0002) {
        const int32_t d = from.left - to.left;
        if (d != 0) {
          MoveBy(i, Wrap16(d), 0, 0, nullptr, nullptr);
          metrics[i].x = Wrap16(metrics[i].x + d);
        }
      }
      if (parts & 0x0004) metrics[i].x = Wrap16(metrics[i].x + from.right - to.right);
    }
  }
  // Runs after the bearing steps, so when both are asked for the source's metrics replace the
  // advances computed there.
  if (parts & 0x0008) {
    std::copy(s->metrics, s->metrics + masters, metrics);
    std::copy(s->vertical, s->vertical + masters, vertical);
  }
  if (swapped) SwapLayer(0);
}
