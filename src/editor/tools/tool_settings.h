// The values the Tool Options panel shares between the tools: fill interior, anti-aliasing and
// the fill and wand tolerance in per cent.
#pragma once

#include <cstdint>

struct SToolSettings {
  bool fillInterior = false;
  bool antiAliased = false;
  int32_t tolerance = 10;
};

inline SToolSettings& ToolSettings() {
  static SToolSettings settings;
  return settings;
}

inline void ResetToolSettings() { ToolSettings() = {}; }
