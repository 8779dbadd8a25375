/*
 * Keeps one shared settings object, which a reset overwrites in place, so references to it stay
 * valid.
 */
#include "editor/panels/tool_settings.h"

SToolSettings& ToolSettings() {
  static SToolSettings settings;
  return settings;
}

void ResetToolSettings() { ToolSettings() = SToolSettings(); }
