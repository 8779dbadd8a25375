#include "editor/dialogs/font_parameter_dialogs.h"

#include "editor/dialogs/fill_dialog.h"
#include "editor/dialogs/tracing_dialog.h"
#include "platform/ui/wnd.h"

CFontParameterDialogs::CFontParameterDialogs() : previous_(SetFontParameterSource(this)) {}

CFontParameterDialogs::~CFontParameterDialogs() { SetFontParameterSource(previous_); }

bool CFontParameterDialogs::Ask(FontDialog dialog, CFontAction* action) {
  // The dialogs preview a glyph of the action's font: without an action there is none.
  if (action && dialog == FontDialog::tracingOptions) {
    SFontDialogValues::Tracing& t = FontDialogValues().tracing;
    CTracingOptionsDialog dlg(&t.options, action, t.colour);
    dlg.alwaysUse = t.dontAsk;
    if (dlg.DoModal() != plat::IDOK) return false;
    t.dontAsk = dlg.alwaysUse;
    return true;
  }
  if (action && dialog == FontDialog::fillContour) {
    CFillContourDialog dlg(action);
    return dlg.DoModal() == plat::IDOK;
  }
  SetFontParameterSource(previous_);
  struct Back {
    CFontParameterSource* self;
    ~Back() { SetFontParameterSource(self); }
  } back{this};
  return AskFontDialog(dialog, action);
}
