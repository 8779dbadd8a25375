// A font of 1-bit glyphs and a scripted parameter source for the font action tests.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_parameters.h"
#include "../model/font_fixture.h"
#include "pixmap/core/pix_map.h"

// Answers each dialog through a function (OK when none is set) and records the questions.
class ScriptedParameters : public CFontParameterSource {
public:
  ScriptedParameters() : previous_(SetFontParameterSource(this)) { ResetFontDialogValues(); }
  ~ScriptedParameters() override {
    SetFontParameterSource(previous_);
    ResetFontDialogValues();
  }
  bool Ask(FontDialog dialog, CFontAction*) override {
    asked.push_back(dialog);
    return answer ? answer(dialog) : true;
  }
  SFontDialogValues& values() { return FontDialogValues(); }

  std::function<bool(FontDialog)> answer;
  std::vector<FontDialog> asked;

private:
  CFontParameterSource* previous_;
};

struct MonoFont {
  FontWorld world;
  CPixMap mono{plat::Rect{0, 0, 1, 1}, 1};
  std::unique_ptr<CBmpFont> font = std::make_unique<CBmpFont>(&mono);
  MonoFont() {
    font->SetResolution(72, 72);
    font->dimensions.SetPointSize(20, 200);
    font->generalInfo.SetCodePage(nullptr, false);  // the default, as a font read back has it
  }
};
