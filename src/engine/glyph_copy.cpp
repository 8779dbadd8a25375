// Whole-glyph copies: the deep copy and the copy constructor.

#include "engine/cstrings.h"
#include "engine/glyph.h"
#include "foundation/errors.h"

#include <cstdlib>
#include <cstring>

namespace {

// A heap copy of n bytes, or null for none.
uint8_t* CopyBlock(const uint8_t* bytes, int32_t n) {
  if (!bytes || n <= 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
  // Failure throws, so a null result means only that there was nothing to copy.
  if (!copy) throw EngineException(ErrCode::kMemFullError, "glyph copy");
  std::memcpy(copy, bytes, static_cast<size_t>(n));
  return copy;
}

}  // namespace

// A null source leaves the glyph as the delegated constructor made it. That constructor has
// finished by the time the body runs, so a throw from CopyFrom still runs the destructor.
GLYPH::GLYPH(const GLYPH* source) : GLYPH(1) {
  if (source) CopyFrom(source);
}

void GLYPH::CopyFrom(const GLYPH* s) {
  // A self-copy has to stop here: the steps below free parts of this glyph before they read the
  // same parts from the source.
  if (!s || s == this) return;
  if (s->masters != masters) Clear();
  // Records lent to a swapped-in layer are not ours to free or keep.
  if (layerSwapped) {
    (void)ttSource.release();
    hintCommands = nullptr;
    hintCommandsLength = 0;
  }
  CONTOUR::Assign(*s);
  // The per-master copies below take n entries from the source, so n is read only after the
  // contour has been assigned.
  const int32_t n = masters;
  layerSwapped = s->layerSwapped;
  tag = s->tag;
  // The new outline may have fewer nodes, and a current node past its end would index nothing.
  if (currentNode >= nodeCount) {
    currentNode = -1;
    currentPart = 0;
  }
  modified = s->modified;
  SetName(s->name, false);
  AssignString(&text1, s->text1);
  AssignString(&text2, s->text2);

  // The per-master arrays are set up again only when their count differs, and this has to precede
  // the copies into them.
  if (metricsCount != n) SetUpPerMaster(n);
  std::memcpy(metrics, s->metrics, sizeof(PACKEDPOINT) * static_cast<size_t>(n));
  std::memcpy(vertical, s->vertical, sizeof(int16_t) * static_cast<size_t>(n));

  // An existing object is reused and a missing one created. A source without hints removes those
  // held here, so none survive from the old glyph; guides and kernValues follow the same pattern.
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

  if (s->components) EnsureComponents()->Assign(*s->components);
  else components.reset();

  kernKeys.Assign(s->kernKeys);
  if (s->kernValues) {
    if (!kernValues) kernValues = std::make_unique<GROWARRAY16>(n, 1);
    kernValues->Assign(*s->kernValues);
  } else {
    kernValues.reset();
  }

  // The bounds travel with the image, and both are emptied when the source has no pixels or no
  // bits.
  if (!s->image.IsEmpty()) {
    s->image.CopyTo(&image);
    imageBounds = s->imageBounds;
  } else {
    image.Destroy();
    imageBounds.SetEmpty();
  }

  if (!layerSwapped) {
    ttSource.reset();
    std::free(hintCommands);
    // Pointer and length are cleared before the copies are made, so a throw from either copy does
    // not leave them describing the freed block.
    hintCommands = nullptr;
    hintCommandsLength = 0;
    // A swapped-in source only borrows these; the copy then holds none.
    if (!s->layerSwapped) {
      if (s->ttSource) ttSource = std::make_unique<TTSOURCE>(*s->ttSource);
      hintCommands = CopyBlock(s->hintCommands, s->hintCommandsLength);
      // A source without commands gives a null block, and the length then stays 0 to match.
      if (hintCommands) hintCommandsLength = s->hintCommandsLength;
    }
  }

  if (s->block1 && s->block1Length > 0) {
    std::free(block1);
    block1 = CopyBlock(s->block1, s->block1Length);
    block1Length = s->block1Length;
  }
  std::free(tripleList);
  tripleList = CopyBlock(s->tripleList, s->tripleListLength);
  // The length follows the pointer, so a null list never carries a length.
  tripleListLength = tripleList ? s->tripleListLength : 0;

  if (s->layer) {
    if (!layer) layer = std::make_unique<CONTOUR>(1);
    layer->Assign(*s->layer);
    layerWeights.Assign(&s->layerWeights);
    layerMetrics[0] = s->layerMetrics[0];
  } else {
    layer.reset();
  }
  imagePieces.Assign(&s->imagePieces);
  flags = s->flags;
  CopyUnicodes(s);
  unicodeAgrees = s->unicodeAgrees;
  drag.reset();
}
