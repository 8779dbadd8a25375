// Answers the tracing options dialog for the tests: notes what was asked, sets the dialog's
// don't-ask box and a tolerance, and ends with OK unless told otherwise.
#pragma once

#include <vector>

#include "bitmapfont/actions/font_action.h"
#include "bitmapfont/actions/font_parameters.h"

class TracingAnswer : public CFontParameterSource {
public:
  TracingAnswer() : previous_(SetFontParameterSource(this)) {}
  ~TracingAnswer() override { SetFontParameterSource(previous_); }
  TracingAnswer(const TracingAnswer&) = delete;
  TracingAnswer& operator=(const TracingAnswer&) = delete;
  bool Ask(FontDialog dialog, CFontAction* action) override {
    asked.push_back(dialog);
    askedFor = action;
    SFontDialogValues::Tracing& t = FontDialogValues().tracing;
    startedWith = t.dontAsk;
    colour = t.colour;
    // As the dialog does: its fields go back only with OK.
    if (answer) {
      t.dontAsk = 1;
      t.options.Tolerance = 5;
    }
    return answer;
  }
  std::vector<FontDialog> asked;
  CFontAction* askedFor = nullptr;
  int32_t startedWith = -1;
  bool colour = false;
  bool answer = true;

private:
  CFontParameterSource* previous_;
};
