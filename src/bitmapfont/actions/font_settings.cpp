/*
 * Holds each settings struct in a function-local static; resets assign defaults in place, so
 * references already handed out stay valid.
 */
#include "bitmapfont/actions/font_settings.h"

SNewFontValues& NewFontValues() {
  static SNewFontValues values;
  return values;
}

void ResetNewFontValues() { NewFontValues() = SNewFontValues(); }

SFontCommandSettings& FontCommandSettings() {
  static SFontCommandSettings settings;
  return settings;
}

void ResetFontCommandSettings() { FontCommandSettings() = SFontCommandSettings(); }
