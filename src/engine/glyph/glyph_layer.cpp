// The second outline layer: swapping it with the glyph's outline, and filling it with a copy
// of the outline or of its selected segments.

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"

#include <algorithm>
#include <memory>

namespace {

// The layer in the glyph's master count: master 0 spread over every master.
void MatchMasters(std::unique_ptr<CONTOUR>& layer, int32_t masters) {
  if (!layer || layer->Masters() == masters) return;
  CONTOUR spread(masters);
  spread.CopyMaster(*layer, 0);
  layer->Adopt(&spread);
}

}  // namespace

void GLYPH::SwapLayer(int32_t keep) {
  if (keep && layerSwapped) {
    if (hints && HasData(0x300) && layer) {
      // The links move from the own outline's nodes to the nodes now shown.
      GLYPH own(masters);
      own.Copy(layer.get());
      hints->BeginEdit(&own);
      layerSwapped = 0;
      hints->EndEdit(this);
    }
    layerSwapped = 0;
    return;
  }
  CONTOUR old(masters);
  old.Assign(*this);
  if (LayerSwapsAdvances()) {
    PACKEDPOINT kept[kMasterCapacity];
    std::copy(metrics, metrics + masters, kept);
    if (layerMetrics[0].x != kUnsetLayerAdvance) std::copy(layerMetrics, layerMetrics + masters, metrics);
    std::copy(kept, kept + masters, layerMetrics);
  }
  if (keep && hints) BeginHintEdit();
  if (!layerSwapped) MatchMasters(layer, masters);
  if (layer) {
    Copy(layer.get());
    layer->Adopt(&old);
  } else {
    CONTOUR::Clear();
    layer = std::make_unique<CONTOUR>(masters);
    layer->Assign(old);
  }
  if (!keep) layerSwapped = !layerSwapped;
  ResetEditState();
  if (keep && hints) EndHintEdit();
}

void GLYPH::CopyToLayer(const int32_t* master, int32_t equalise) {
  layerWeights.count = masters;
  if (!layer) layer = std::make_unique<CONTOUR>(masters);
  MatchMasters(layer, masters);
  std::unique_ptr<CONTOUR> taken;
  if (HasSelection()) {
    taken.reset(CopySelectedSegments(1));
  } else {
    taken = std::make_unique<CONTOUR>(masters);
    taken->Assign(*this);
  }
  const int32_t m = master ? *master : -1;
  const bool spread = equalise && m >= 0 && m < masters;
  if (taken) {
    if (spread) taken->SpreadMaster(m);
    layer->AppendNodes(taken.get(), 0, taken->NodeCount());
  }
  for (int32_t i = 0; i < masters; ++i) layerMetrics[i] = metrics[spread ? m : i];
}
