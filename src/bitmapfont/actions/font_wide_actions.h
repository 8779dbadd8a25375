// Actions on the font as a whole: clearing names or Unicode values, changing its size and
// resolution (every bitmap resampled) and changing its colour mode (depth and colour table).
#pragma once

#include <cstdint>
#include <memory>

#include "bitmapfont/actions/font_action.h"

class CColorTable;

class CClearNamesAction : public CFontInfoAction {
public:
  CClearNamesAction(int32_t kind, CBmpFont* font) : CFontInfoAction(kind, font, 50175) {}
  bool TransformGlyph(bool done) override;
};

class CClearUnicodeAction : public CFontInfoAction {
public:
  CClearUnicodeAction(int32_t kind, CBmpFont* font) : CFontInfoAction(kind, font, 50177) {}
  bool TransformGlyph(bool done) override;
};

class CChangePPMAction : public CFontTransformAction {
public:
  CChangePPMAction(int32_t kind, CBmpFont* font) : CFontTransformAction(kind, font, 50426) {}
  // The size dialog; the font's own values cancel.
  bool AskParameters() override;
  bool AskTarget() override { return true; }
  bool Prepare() override { return true; }
  void Loop() override;
  void BeforeLoopHook() override {}
  void AfterLoopHook() override {}
  // Previews one glyph at the new size (its outline untouched).
  bool ApplyToGlyph(CGlyph* glyph) override;
};

class CChangeFontDepthAction : public CFontTransformAction {
public:
  CChangeFontDepthAction(int32_t kind, CBmpFont* font);
  ~CChangeFontDepthAction() override;
  bool ShowsProgress() override { return false; }
  // The colour-mode dialog over a sample of the font; the font's own depth and table cancel.
  bool AskParameters() override;
  bool AskTarget() override { return true; }
  // The new colour table: none above 8 bits and at 1 bit, else an optimised or a standard one.
  bool Prepare() override;
  void Loop() override;
  void BeforeLoopHook() override {}
  void AfterLoopHook() override {}

private:
  std::unique_ptr<CColorTable> customTable_;
  CColorTable* table_ = nullptr;
};
