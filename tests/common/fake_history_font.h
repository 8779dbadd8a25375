// A font state for the glyph history kept in plain arrays, for tests and fuzz targets.
// Header-only: the includer links the engine.
#pragma once

#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_guides.h"
#include "engine/glyph/glyph_history.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace historytest {

// A font state kept in plain arrays.
class FakeFont : public HISTORYFONT {
public:
  explicit FakeFont(int32_t masters) : masters_(masters) {
    for (auto& row : values_)
      for (int32_t& v : row) v = 0;
  }
  int32_t Masters() const override { return masters_; }
  GLYPHGUIDES* Guides() override { return guides_.get(); }
  GLYPHGUIDES* CreateGuides() override {
    guides_ = std::make_unique<GLYPHGUIDES>(masters_);
    return guides_.get();
  }
  void DeleteGuides() override { guides_.reset(); }
  int32_t BlueCount(int32_t kind) const override { return counts_[kind]; }
  bool SetBlueCount(int32_t kind, int32_t count) override {
    if (count > 14) return false;
    counts_[kind] = count;
    return true;
  }
  int32_t Blue(int32_t kind, int32_t master, int32_t i) const override { return blues_[kind][master][i]; }
  void SetBlue(int32_t kind, int32_t master, int32_t i, int32_t value) override { blues_[kind][master][i] = value; }
  int32_t MasterValue(int32_t master, int32_t which) const override { return values_[master][which]; }
  void SetMasterValue(int32_t master, int32_t which, int32_t value) override { values_[master][which] = value; }
  int32_t EditorValue() const override { return editor_; }
  void SetEditorValue(int32_t value) override { editor_ = value; }

  int32_t counts_[2] = {0, 0};
  int32_t blues_[2][4][14] = {};

private:
  int32_t masters_;
  std::unique_ptr<GLYPHGUIDES> guides_;
  int32_t values_[4][4];
  int32_t editor_ = 300;
};

// The snapshot bytes of a glyph, and a glyph rebuilt from bytes (null when they are refused).
inline std::vector<uint8_t> Snapshot(HISTORYFONT* font, const GLYPH& g) {
  int32_t length = 0;
  uint8_t* data = SnapshotGlyph(font, &g, &length);
  std::vector<uint8_t> out(data, data + length);
  std::free(data);
  return out;
}

inline std::unique_ptr<GLYPH> Restore(HISTORYFONT* font, const std::vector<uint8_t>& bytes, uint16_t* flags = nullptr) {
  return std::unique_ptr<GLYPH>(GlyphFromSnapshot(font, bytes.data(), static_cast<int32_t>(bytes.size()), flags));
}

}  // namespace historytest
