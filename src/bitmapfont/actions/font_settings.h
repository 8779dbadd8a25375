// Settings of the font dialogs that outlive one dialog: the size and colour mode of a new font
// with the size values the dimensions dialogs keep consistent while the user types, and the
// values of the font commands' dialogs that come back the next time they open. Process-wide,
// each behind one accessor with a reset for tests.
#pragma once

#include <cstdint>
#include <string>

struct SNewFontValues {
  // What a new font is made with.
  struct Settings {
    int32_t pointSize = 12;
    int32_t resolutionX = 72, resolutionY = 72;
    int32_t depth = 1;
    int32_t paletteMode = 1;  // 1 black and white, 2 grey, 3 colour
    int32_t colourCount = 2;
    int32_t tableIndex = 1;   // 1-based
  } settings;
  // What the dimensions dialogs show and edit.
  struct Sizes {
    int32_t pointSize = 12;
    int32_t resolutionX = 72, resolutionY = 72;
    int32_t pixelSize = 12;
    int32_t pixelSizeX = 12;  // shown only
    int32_t lockPixelSize = 0;
    int32_t sameResolution = 1;
  } sizes;
};

SNewFontValues& NewFontValues();
void ResetNewFontValues();

struct SFontCommandSettings {
  // Automatic kerning's fields.
  struct Kerning {
    int32_t valueA = 0;
    int32_t valueB = 0;
    int32_t factor = 100;  // percent
    int32_t unit = 10;
  } kerning;
  struct NamesFromUnicode {
    int32_t choice = 0;
    std::string prefix = "uni";
  } names;
  // Combos hold their selection + 1.
  struct Sidebearings {
    int32_t leftMode = 1, leftUnit = 1, rightMode = 1, rightUnit = 1;
    int32_t left = 0, right = 0;
  } sidebearings;
  struct Width {
    int32_t mode = 1, unit = 1, keep = 1;
    int32_t value = 0;
  } width;
  struct ResetKerning {
    int32_t limit = 1000;
    int32_t lessThan = 10;
  } resetKerning;
  struct ExportImages {
    int32_t format = 2, nameBy = 1, cropBy = 1;
    int32_t left = 0, right = 0;
  } exportImages;
  struct PlainImport {
    int32_t cellWidth = 16, cellHeight = 16;
    int32_t depth = 1;
  } plainImport;
};

SFontCommandSettings& FontCommandSettings();
void ResetFontCommandSettings();
