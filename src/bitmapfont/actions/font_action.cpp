/*
 * Drives one command over the glyphs of a font. Run asks for parameters unless the target is
 * preset, counts the steps and, when Prepare agrees, lets Execute walk the target through Loop and
 * DoItem. DoItem calls TransformGlyph, turns exceptions into errorCode_ and records whether a
 * glyph changed, which GetResult uses to mark the font modified. The scope and the dialog values
 * are function statics shared between actions, so Run has the target reset the scope before
 * asking. The transform classes add a work image and a canvas, which must be prepared before
 * TransformGlyph runs.
 */
#include "bitmapfont/actions/font_action.h"

#include <new>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/actions/font_parameters.h"
#include "foundation/errors.h"
#include "outlineview/outline_contour.h"
#include "platform/core/key_state.h"
#include "platform/core/status_viewer.h"

int32_t& WholeFontScope() {
  static int32_t scope = 1;
  return scope;
}

int32_t& ActionDialogState() {
  static int32_t state = 0;
  return state;
}

// ---- parameter sources ----

namespace {

CFontParameterSource*& InstalledSource() {
  static CFontParameterSource* source = nullptr;
  return source;
}

}  // namespace

SFontDialogValues& FontDialogValues() {
  static SFontDialogValues values;
  return values;
}

void ResetFontDialogValues() { FontDialogValues() = SFontDialogValues(); }

// The source is kept as a bare pointer, so it must outlive its installation. Passing nullptr
// brings back the built-in answers of AskFontDialog.
CFontParameterSource* SetFontParameterSource(CFontParameterSource* source) {
  CFontParameterSource* previous = InstalledSource();
  InstalledSource() = source;
  return previous;
}

// With no source installed, the three dialogs listed count as cancelled and the others as accepted
// with whatever FontDialogValues holds. The refusal for locateFile makes CFontHandler::LoadFont
// give up on a missing file rather than ask again.
bool AskFontDialog(FontDialog dialog, CFontAction* action) {
  if (CFontParameterSource* source = InstalledSource()) return source->Ask(dialog, action);
  switch (dialog) {
    case FontDialog::imageSave:
    case FontDialog::metricsOpen:
    case FontDialog::locateFile: return false;
    default: return true;
  }
}

// ---- targets ----

CFontActionTarget::CFontActionTarget(CBmpFont* font) : font_(font), count_(font ? font->GlyphCount() : 0) {}

void CFontActionTarget::Reset(CFontAction*) {
  WholeFontScope() = 1;
  ActionDialogState() = 0;
}

int32_t CFontActionTarget::GetCount() { return count_; }

SFontActionItem CFontActionTarget::GetItem(int32_t cursor) { return {cursor, 0}; }

int32_t CFontActionTarget::GetItemInfo(int32_t, int32_t) { return 0; }

// With count_ 3 a cursor of -1 becomes 0, 1 and 2, then 3 with a false result. Both scopes visit
// the whole font here.
bool CFontActionTarget::Next(int32_t& cursor, int32_t) { return ++cursor < count_; }

CBmpFont* CFontActionTarget::MarkModified() {
  if (font_) font_->modified = 1;
  return font_;
}

CGlyph* CFontActionTarget::GetSampleGlyph() {
  if (!font_ || font_->GlyphCount() == 0) return nullptr;
  if (CGlyph* g = font_->FirstNonEmptyGlyphPtr()) return g;
  return font_->GetGlyph(font_->GlyphCount() - 1);
}

CSelectedGlyphsTarget::CSelectedGlyphsTarget(CBmpFont* font, const int32_t* indexes, int32_t count)
    : CFontActionTarget(font) {
  for (int32_t i = 0; i < count; ++i) selected_.Append(indexes[i]);
}

int32_t CSelectedGlyphsTarget::GetCount() { return scope_ ? count_ : selected_.Count(); }

SFontActionItem CSelectedGlyphsTarget::GetItem(int32_t cursor) {
  if (scope_) return {cursor, 0};
  return {cursor >= 0 && cursor < selected_.Count() ? selected_[cursor] : -1, 0};
}

// Keeps the scope so that GetCount and GetItem read the cursor the same way. With glyphs 5 and 9
// selected, cursor 1 means glyph 9 under scope 0 and glyph 1 under scope 1, so Next must come
// before GetItem.
bool CSelectedGlyphsTarget::Next(int32_t& cursor, int32_t scope) {
  scope_ = scope;
  return ++cursor < GetCount();
}

// ---- the action ----

CFontAction::CFontAction(int32_t, CBmpFont* font, int32_t titleId)
    : font_(font),
      counted_(font ? font->GlyphCount() : 0),
      done_(65536),
      titleId_(titleId == -1 ? kActionDefaultTitle : titleId),
      modifierKeys_(GetModifierKeys()),
      target_(std::make_unique<CFontActionTarget>(font)) {
  WholeFontScope() = 1;
}

CFontAction::~CFontAction() = default;

void CFontAction::SetTarget(CFontActionTarget* target) { target_.reset(target); }

int32_t CFontAction::GlyphCount() const { return font_ ? font_->GlyphCount() : 0; }

CGlyph* CFontAction::GlyphAt(int32_t index) const { return font_ ? font_->GetGlyph(index) : nullptr; }

int32_t CFontAction::GetCurrentItemInfo(int32_t value) { return target_->GetItemInfo(cursor_, value); }

void CFontAction::GetSampleGlyph(CBmpFont* font, CGlyph*& glyph) {
  if (font == font_)
    glyph = target_->GetSampleGlyph();
  else
    glyph = font ? font->FirstNonEmptyGlyphPtr() : nullptr;
}

// Walks the target with scope 0 whatever WholeFontScope says, and with a cursor of its own so that
// cursor_ is not disturbed.
bool CFontAction::HasOutlines() {
  int32_t cursor = -1;
  while (target_->Next(cursor, 0)) {
    const CGlyph* g = GlyphAt(target_->GetItem(cursor).index);
    if (g && g->HasOutline()) return true;
  }
  return false;
}

bool CFontAction::AskTarget() { return target_->AskScope(0, 0, titleId_); }

void CFontAction::Run() {
  target_->Reset(this);
  if (NotifiesTarget()) target_->BeginRun();
  bool go = true;
  // A preset target skips both questions and works under scope 1. Otherwise the target is asked
  // only after the parameters were accepted, and a refusal of either skips to EndRun.
  if (target_->IsPreset() && !AlwaysAsks())
    WholeFontScope() = 1;
  else
    go = AskParameters() && AskTarget();
  if (go) {
    target_->BeforeExecute();
    stepCount_ = CountItems(RepeatsGlyphs());
    if (Prepare()) Execute();
  }
  if (NotifiesTarget()) target_->EndRun();
}

// Gives the number of steps for the progress display. Items 4, 4, -1, 9 count as 3 with repeats
// and as 2 without, since counted_ remembers that glyph 4 was seen.
int32_t CFontAction::CountItems(bool repeats) {
  counted_.SetSize(GlyphCount(), false);
  int32_t count = 0, cursor = -1;
  while (target_->Next(cursor, WholeFontScope())) {
    const SFontActionItem item = target_->GetItem(cursor);
    if (item.index == -1) continue;
    if (repeats) {
      ++count;
    } else if (item.index < 0 || !counted_.GetBit(item.index)) {
      ++count;
      counted_.SetBit(item.index, true);
    }
  }
  return count;
}

CBmpFont* CFontAction::Execute() {
  // Six or more steps get a progress display. With fewer, status_ stays null, which DoItem checks
  // before it steps the display.
  if (ShowsProgress() && stepCount_ > 5) status_ = std::make_unique<plat::StatusViewer>(0, stepCount_, titleId_);
  if (HasHooks()) BeforeLoopHook();
  Begin();
  Loop();
  End();
  if (HasHooks()) AfterLoopHook();
  if (ShowsProgress()) status_.reset();
  return GetResult();
}

// Items with index -1 add to stepsRun_ too, because DoItem passes them; the step on which it
// returns false does not.
void CFontAction::Loop() {
  stepsRun_ = 0;
  cursor_ = -1;
  while (target_->Next(cursor_, WholeFontScope())) {
    const SFontActionItem item = target_->GetItem(cursor_);
    if (!DoItem(item.index, item.flag)) break;
    ++stepsRun_;
  }
}

// Rethrows the exception being handled to sort it by type, so it may be called only from inside a
// catch block; elsewhere the bare throw would end the program.
int32_t CFontAction::CodeOfCurrentException() {
  try {
    throw;
  } catch (const CodedError& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return ErrCode::kMemFullError;
  } catch (int32_t code) {
    return code;
  } catch (...) {
    return ErrCode::kInternalCheck;
  }
}

bool CFontAction::DoItem(int32_t index, int16_t flag) {
  currentIndex_ = index;
  currentFlag_ = flag;
  directCall_ = false;
  if (index == -1) return true;
  glyph_ = GlyphAt(index);
  // done_ holds 65536 bits, so a glyph index past 65535 is not remembered. When repeats are
  // allowed, TransformGlyph learns through this flag that the glyph was already worked on.
  const bool done = index >= 0 && index < 65536 && done_.GetBit(index);
  bool ok = true;
  // A target that names a glyph the font no longer has gets no work done for it.
  if (!glyph_) {
    lastResult_ = false;
  } else if (RepeatsGlyphs() || !done) {
    if (HasHooks()) BeforeGlyph();
    try {
      lastResult_ = TransformGlyph(done);
    } catch (...) {
      // The loop stops here; the caller and End see why.
      lastResult_ = false;
      errorCode_ = CodeOfCurrentException();
      ok = false;
    }
    // Runs after a failure as well; lastResult_ is false by then, so an override that tests it,
    // such as the trimming one, leaves the glyph alone.
    AfterGlyph();
    if (HasHooks()) AfterGlyphHook();
    if (index >= 0 && index < 65536) done_.SetBit(index, true);
  }
  // A change made by this step counts even when the user stops right after it.
  if (lastResult_) changed_ = true;
  if (ShowsProgress() && status_ && status_->Step()) {
    stopped_ = true;
    return false;
  }
  return ok;
}

CBmpFont* CFontAction::GetResult() { return changed_ ? target_->MarkModified() : nullptr; }

// ---- transform actions ----

CFontTransformAction::~CFontTransformAction() = default;

void CFontTransformAction::PrepareWork() {
  // Pixels left by a preview or an earlier glyph may be of another depth than the font's.
  work_.FreeData();
  if (font_) font_->InitPixMap(&work_);
}

bool CFontTransformAction::Prepare() {
  PrepareWork();
  return true;
}

// Works outside the loop: done_ and changed_ stay as they were, AfterGlyph does not trim the
// result, and an exception reaches the caller. directCall_ lets TransformGlyph tell this case from
// a loop step.
bool CFontTransformAction::ApplyToGlyph(CGlyph* glyph) {
  directCall_ = true;
  PrepareWork();
  glyph_ = glyph;
  return TransformGlyph(false);
}

void CFontTransformAction::AfterGlyph() {
  if (lastResult_ && glyph_) glyph_->Trim(&work_);
}

CFontTransformCanvasAction::~CFontTransformCanvasAction() = default;

void CFontTransformCanvasAction::GetCanvasRect(plat::Rect* rect) {
  // Needs a font. For a bounding box from -2 to 9 across, the canvas runs from -3 to 10 and
  // centreX_ is 3.5; growing both sides equally leaves the centre in place.
  font_->BoundingRect(*rect);
  rect->Inflate(1, 1);
  centreX_ = (rect->left + rect->right) * 0.5;
  centreY_ = (rect->top + rect->bottom) * 0.5;
}

bool CFontTransformCanvasAction::MakeCanvas() {
  plat::Rect r;
  GetCanvasRect(&r);
  // The depth comes from work_, so PrepareWork has to run first. Only depths 2 to 8 take over its
  // palette; the others get an empty PaletteRef.
  const int depth = work_.GetDepth();
  canvas_ = std::make_unique<CPixMap>(r, depth, depth >= 2 && depth <= 8 ? work_.GetPalette() : PaletteRef());
  if (!canvas_->HasPixels()) canvas_.reset();
  return canvas_ != nullptr;
}

bool CFontTransformCanvasAction::Prepare() {
  PrepareWork();
  return MakeCanvas();
}

// Builds a canvas for this one glyph and drops it afterwards, so subclasses must not keep a
// pointer to it between calls.
bool CFontTransformCanvasAction::ApplyToGlyph(CGlyph* glyph) {
  directCall_ = true;
  PrepareWork();
  if (!MakeCanvas()) return false;
  glyph_ = glyph;
  const bool result = TransformGlyph(false);
  canvas_.reset();
  return result;
}

void CFontTransformCanvasAction::PaintGlyphOnCanvas(CGlyph* glyph) {
  // One canvas serves all glyphs of a run, so the pixels of the previous glyph have to go first.
  canvas_->Clear();
  glyph->ToPixMap(&work_, false);
  canvas_->Blit(work_, plat::Point{work_.GetBounds().left, work_.GetBounds().top}, work_.GetBounds(), nullptr, 0);
  work_.Attach(nullptr, 0, 0, 0, 0, 0, false);
}

void CFontTransformCanvasAction::TakeGlyphFromCanvas(CGlyph* glyph) {
  glyph->PlaceImage(&work_, canvas_.get(), 0, 0, nullptr, nullptr, false);
}
