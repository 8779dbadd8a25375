// CBrushesInfoArray: the saved brush presets, kept in order of roundness, size, hardness and
// angle, with their text file "brushes.dat" (a header line, "%" comments, one preset a line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/tools/draw_brush.h"

class CBrushesInfoArray {
public:
  static constexpr std::string_view kHeader = "%%PIXWRIGHT BRUSHES";

  int32_t Count() const { return static_cast<int32_t>(presets_.size()); }
  const BRUSHPARAMS& At(int32_t i) const { return presets_[static_cast<size_t>(i)]; }
  // -1 when no preset has these values.
  int32_t IndexOf(const BRUSHPARAMS& p) const;

  // The index of the new preset, or of the equal one already there.
  int32_t Add(const BRUSHPARAMS& p);
  void Remove(int32_t i);
  // The preset at i takes the values; when another preset already has them, the one at i goes.
  // Returns where the values now stand.
  int32_t Replace(int32_t i, const BRUSHPARAMS& p);
  void Clear() { presets_.clear(); }

  // Replaces the list by the file's presets; a missing or foreign file leaves it empty.
  void Load(const std::string& path);
  void LoadText(std::string_view text);
  // Writes a temporary file beside the path and renames it into place; a failure writes
  // nothing and says nothing. False when it failed.
  bool Save(const std::string& path) const;
  std::string SaveText() const;

private:
  std::vector<BRUSHPARAMS> presets_;
};

// Orders presets by roundness, size, hardness, then angle.
bool BrushPresetLess(const BRUSHPARAMS& a, const BRUSHPARAMS& b);

// The program's preset list, "brushes.dat" in the data folders: read from the user's copy when
// there is one, else the shipped file; written only to the user's.
CBrushesInfoArray& BrushPresets();
void LoadBrushPresets();
bool SaveBrushPresets();
