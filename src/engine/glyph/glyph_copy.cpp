// Whole-glyph copies: the deep copy and the copy constructor.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/outline/master_weights.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A heap copy of n bytes, or null for none.
uint8_t* CopyBlock(const uint8_t* bytes, int32_t n) {
  // Null also stands for a length of zero, so callers set the stored length from the pointer they
  // get. The block comes from malloc because the glyph releases it with free.
  if (!bytes || n <= 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
  if (!copy) throw EngineException(ErrCode::kMemFullError, "glyph copy");
  std::memcpy(copy, bytes, static_cast<size_t>(n));
  return copy;
}

}  // namespace

GLYPH::GLYPH(const GLYPH* source) : GLYPH(1) {
  if (source) CopyFrom(source);
}

void GLYPH::CopyFrom(const GLYPH* s) {
  // Copying a glyph onto itself must stop here: the blocks below are freed before the source's are
  // read.
  if (!s || s == this) return;
  if (s->masters != masters) Clear();
  CONTOUR::Assign(*s);
  // Taken after Assign, so that it is the source's master count; the arrays sized per master below
  // follow it.
  const int32_t n = masters;
  layerSwapped = s->layerSwapped;
  tag = s->tag;
  // The current node is this glyph's own and is not copied; it is dropped only when the new
  // outline is too short for it.
  if (currentNode >= nodeCount) {
    currentNode = -1;
    currentPart = 0;
  }
  modified = s->modified;
  SetName(s->name, false);
  AssignString(&text1, s->text1);
  AssignString(&text2, s->text2);

  // Both arrays must have n entries before the two copies below write to them.
  if (metricsCount != n) SetUpPerMaster(n);
  std::memcpy(metrics, s->metrics, sizeof(PACKEDPOINT) * static_cast<size_t>(n));
  std::memcpy(vertical, s->vertical, sizeof(int16_t) * static_cast<size_t>(n));

  if (s->hints) {
    if (!hints) hints = std::make_unique<GLYPHHINTS>(n);
    hints->Assign(s->hints.get());
  } else {
    hints.reset();
  }
  // The cached rendering is the rasteriser's and is made again on demand.
  ResetBounds();
  if (s->guides) {
    if (!guides) guides = std::make_unique<GLYPHGUIDES>(n);
    guides->Assign(s->guides.get());
  } else {
    guides.reset();
  }
  namedPoints.reset();
  intList.Assign(s->intList);
  if (s->namedPoints) namedPoints = std::make_unique<NAMEDPOINTSET>(*s->namedPoints);
  referencePoint = s->referencePoint;

  // A source without components clears the list, so no old references survive the copy.
  if (s->components) EnsureComponents()->Assign(*s->components);
  else components.reset();

  kernKeys.Assign(s->kernKeys);
  if (s->kernValues) {
    if (!kernValues) kernValues = std::make_unique<GROWARRAY16>(n, 1);
    kernValues->Assign(*s->kernValues);
  } else {
    kernValues.reset();
  }

  if (!s->image.IsEmpty()) {
    s->image.CopyTo(&image);
    imageBounds = s->imageBounds;
  } else {
    image.Destroy();
    imageBounds.SetEmpty();
  }

  // The TrueType data and commands are the glyph's own even while a layer is swapped in.
  ttSource.reset();
  std::free(hintCommands);
  // Cleared before CopyBlock, which can throw: a failed copy then leaves no pointer to freed
  // memory here.
  hintCommands = nullptr;
  hintCommandsLength = 0;
  if (s->ttSource) ttSource = std::make_unique<TTSOURCE>(*s->ttSource);
  hintCommands = CopyBlock(s->hintCommands, s->hintCommandsLength);
  if (hintCommands) hintCommandsLength = s->hintCommandsLength;

  // Another glyph's block must not travel with this one.
  std::free(block1);
  block1 = CopyBlock(s->block1, s->block1Length);
  block1Length = block1 ? s->block1Length : 0;
  std::free(tripleList);
  tripleList = CopyBlock(s->tripleList, s->tripleListLength);
  tripleListLength = tripleList ? s->tripleListLength : 0;

  if (s->layer) {
    if (!layer) layer = std::make_unique<CONTOUR>(1);
    layer->Assign(*s->layer);
    layerWeights.Assign(&s->layerWeights);
    // The whole array is copied, because the layer's master count can differ from the glyph's.
    std::copy(s->layerMetrics, s->layerMetrics + kMasterCapacity, layerMetrics);
  } else {
    layer.reset();
  }
  imagePieces.Assign(&s->imagePieces);
  flags = s->flags;
  CopyUnicodes(s);
  unicodeAgrees = s->unicodeAgrees;
  drag.reset();
}

// Reduces the glyph to one master: master picks one, and a negative value blends them by weights.
// A source with a single master is copied in full instead, and the weights are not used.
GLYPH::GLYPH(const GLYPH* s, int32_t master, const MASTERWEIGHTS* weights) : GLYPH(1) {
  if (!s) return;
  if (s->masters == 1) {
    CopyFrom(s);
    return;
  }
  {
    CONTOUR single(*s, master, weights);
    Adopt(&single);
  }
  const bool blend = master < 0;
  tag = s->tag;
  if (s->hints) {
    hints = std::make_unique<GLYPHHINTS>(1);
    hints->MakeSingleMaster(s->hints.get(), master, weights);
  }
  if (s->guides) {
    guides = std::make_unique<GLYPHGUIDES>(1);
    guides->MakeSingleMaster(s->guides.get(), master, weights);
  }
  // Starts empty and is filled by the kerning loop near the end, with one value for each key.
  if (s->kernValues) kernValues = std::make_unique<GROWARRAY16>(1, 1);
  if (s->layer) {
    // A layer with too few masters falls back to its master 0; a negative master passes the test
    // and remains a request to blend.
    layer = std::make_unique<CONTOUR>(*s->layer, master < s->layer->Masters() ? master : 0, weights);
    layerMetrics[0] = s->layerMetrics[blend || master >= kMasterCapacity ? 0 : master];
  }
  kernKeys.Assign(s->kernKeys);
  intList.Assign(s->intList);
  if (s->namedPoints) {
    namedPoints = std::make_unique<NAMEDPOINTSET>();
    namedPoints->MakeSingleMaster(s->namedPoints.get(), s->masters, master, weights);
  }
  referencePoint = s->referencePoint;
  block1 = CopyBlock(s->block1, s->block1Length);
  block1Length = block1 ? s->block1Length : 0;
  hintCommands = CopyBlock(s->hintCommands, s->hintCommandsLength);
  hintCommandsLength = hintCommands ? s->hintCommandsLength : 0;
  tripleList = CopyBlock(s->tripleList, s->tripleListLength);
  tripleListLength = tripleList ? s->tripleListLength : 0;

  // A master number past the end uses the last master.
  const int32_t m = blend ? 0 : std::min(master, s->masters - 1);
  if (s->ComponentCount() > 0) {
    COMPONENTARRAY* list = EnsureComponents();
    for (int32_t i = 0; i < s->ComponentCount(); ++i) {
      const COMPONENT& from = s->components->Data()[i];
      COMPONENT c;
      c.glyphIndex = from.glyphIndex;
      if (!blend) {
        c.perMaster[0] = from.perMaster[m];
      } else if (weights) {
        MASTERWEIGHTS w = *weights;
        // The count is held to the masters the source has, so that no unused entries are mixed in.
        // The stride steps from one COMPONENTMASTER to the next, so each call blends a single
        // field across the masters.
        w.count = std::min(w.count, s->masters);
        const int32_t stride = sizeof(COMPONENTMASTER);
        c.perMaster[0].xScale = w.BlendDouble(&from.perMaster[0].xScale, stride);
        c.perMaster[0].yScale = w.BlendDouble(&from.perMaster[0].yScale, stride);
        c.perMaster[0].dx = Wrap16(w.Blend(&from.perMaster[0].dx, stride));
        c.perMaster[0].dy = Wrap16(w.BlendY(&from.perMaster[0].dy, stride));
      }
      list->Append(&c, 1);
    }
  }
  // The code below dereferences weights for a blend, so a blend without them has to end here.
  if (blend && !weights) return;
  // Values are appended in the order of kernKeys, so value i still belongs to key i.
  for (int32_t i = 0; i < s->KerningCount(); ++i) {
    int16_t value = Wrap16(s->GetKerningValue(i, master, weights));
    kernValues->Append(&value, 1);
  }
  metrics[0] = s->GetAdvance(master, weights);
  if (!blend) {
    vertical[0] = s->vertical[m];
  } else {
    // A height measured along y: it takes the y weights, as the outline's y coordinates and
    // the advance's y half do, so that its line stays on the blended outline.
    MASTERWEIGHTS w = *weights;
    w.count = std::min(w.count, s->masters);
    vertical[0] = Wrap16(w.BlendY(s->vertical, sizeof(int16_t)));
  }
  SetName(s->name, false);
  AssignString(&text1, s->text1);
  AssignString(&text2, s->text2);
  CopyUnicodes(s);
  unicodeAgrees = s->unicodeAgrees;
}
