// Font actions: one command over glyphs of a CBmpFont (scale, filter, trace, rasterise, clear
// names, import pictures, export ...). An action is built with the font, run once through Run
// and destroyed; its target says which glyphs take part. Run asks for parameters, counts the
// steps, shows progress, visits each glyph, lets the user stop, and marks the font modified
// when a glyph changed. Subclasses override a few of the steps below; the export and import
// actions rely on their exact order.
//
//   CScaleAction action(1, &font);
//   action.Run();
//   if (action.ErrorCode() != 0) ...   // a step failed; the glyphs before it stay changed
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/bit_array.h"
#include "foundation/array.h"
#include "pixmap/core/pix_map.h"

class CBmpFont;
class CFontAction;
class CGlyph;
namespace plat {
class StatusViewer;
}

// String id of the default progress title, "Processing...".
inline constexpr int32_t kActionDefaultTitle = 50196;

// One step of a target: the glyph index (-1 nothing to do) and a value the target attaches.
struct SFontActionItem {
  int32_t index;
  int16_t flag;
};

// 1: actions take every glyph of the font; 0: only the glyphs the caller selected. The check
// box "Apply to all glyphs in the font" of the parameter dialogs shows and sets it.
int32_t& WholeFontScope();
// A value the parameter dialogs read when they are built; the target's Reset clears it.
int32_t& ActionDialogState();

class CFontActionTarget {
public:
  explicit CFontActionTarget(CBmpFont* font);
  virtual ~CFontActionTarget() = default;
  CFontActionTarget(const CFontActionTarget&) = delete;
  CFontActionTarget& operator=(const CFontActionTarget&) = delete;

  virtual void Reset(CFontAction* action);
  virtual int32_t GetCount();
  virtual SFontActionItem GetItem(int32_t cursor);
  virtual int32_t GetItemInfo(int32_t cursor, int32_t value);
  // Advances the cursor (-1 before the first step); false past the last step.
  virtual bool Next(int32_t& cursor, int32_t scope);
  virtual void BeginRun() {}
  virtual void EndRun() {}
  // The target knows its glyphs: the parameter dialogs are skipped.
  virtual bool IsPreset() { return false; }
  // Lets the user choose which glyphs take part; false cancels.
  virtual bool AskScope(int32_t, int32_t, int32_t /*titleId*/) { return true; }
  virtual CBmpFont* MarkModified();
  virtual void BeforeExecute() {}
  // The first glyph with a bitmap, else the last glyph; none for an empty font.
  virtual CGlyph* GetSampleGlyph();

  CBmpFont* Font() const { return font_; }

protected:
  CBmpFont* font_;
  int32_t count_;  // taken when the target is built
};

// The glyphs the caller selected (in the given order, repeats kept) under scope 0; every
// glyph under scope 1.
class CSelectedGlyphsTarget : public CFontActionTarget {
public:
  CSelectedGlyphsTarget(CBmpFont* font, const int32_t* indexes, int32_t count);
  int32_t GetCount() override;
  SFontActionItem GetItem(int32_t cursor) override;
  bool Next(int32_t& cursor, int32_t scope) override;

private:
  ARRAY<int32_t> selected_;
  int32_t scope_ = 1;
};

class CFontAction {
public:
  // The first argument is accepted and not read (callers pass 1); titleId -1 gives
  // "Processing...".
  CFontAction(int32_t kind, CBmpFont* font, int32_t titleId);
  virtual ~CFontAction();
  CFontAction(const CFontAction&) = delete;
  CFontAction& operator=(const CFontAction&) = delete;

  virtual void Run();
  virtual bool IsApplicable(int32_t flag) { return flag == 0; }
  virtual void GetSampleGlyph(CBmpFont* font, CGlyph*& glyph);
  // Applies the action to one glyph outside the loop (previews); false in the base.
  virtual bool ApplyToGlyph(CGlyph* /*glyph*/) { return false; }
  virtual bool AskAgain() { return AskParameters(); }
  virtual bool ReshapesGlyphs() { return false; }
  virtual bool HasOutlines();
  virtual CBmpFont* Execute();
  // One step; false stops the loop.
  virtual bool DoItem(int32_t index, int16_t flag);
  virtual bool ShowsProgress() { return true; }
  virtual bool AlwaysAsks() { return false; }
  virtual bool NotifiesTarget() { return true; }
  virtual bool RepeatsGlyphs() { return true; }
  virtual bool AskParameters() { return true; }
  virtual bool AskTarget();
  virtual bool Prepare() { return true; }
  virtual void Begin() {}
  virtual void Loop();
  virtual void BeforeGlyph() {}
  // The work on the current glyph; whether it changed.
  virtual bool TransformGlyph(bool /*done*/) { return false; }
  virtual void AfterGlyph() {}
  virtual void AfterGlyphHook() {}
  virtual void End() {}
  // The font, marked modified, when a glyph changed; else none.
  virtual CBmpFont* GetResult();
  virtual void BeforeLoopHook() {}
  virtual void AfterLoopHook() {}
  virtual bool HasHooks() { return true; }

  int32_t CountItems(bool repeats);
  CBmpFont* Font() const { return font_; }
  int32_t GlyphCount() const;
  CGlyph* GlyphAt(int32_t index) const;
  int32_t GetCurrentItemInfo(int32_t value);
  CFontActionTarget* Target() const { return target_.get(); }
  // Replaces the target (the action owns it).
  void SetTarget(CFontActionTarget* target);

  int32_t TitleId() const { return titleId_; }
  int32_t StepCount() const { return stepCount_; }
  int32_t StepsRun() const { return stepsRun_; }
  bool Changed() const { return changed_; }
  // The code of the failure that stopped the loop (0 none): a thrown code, 2005 for memory.
  int32_t ErrorCode() const { return errorCode_; }
  bool Stopped() const { return stopped_; }
  uint32_t ModifierKeys() const { return modifierKeys_; }

protected:
  // The code a failure carries.
  static int32_t CodeOfCurrentException();
  plat::StatusViewer* Progress() const { return status_.get(); }

  CBmpFont* font_;
  CBitArray counted_;
  CBitArray done_;
  int32_t titleId_;
  int32_t stepCount_ = 0;
  int32_t currentIndex_ = -1;
  int16_t currentFlag_ = 0;
  int32_t cursor_ = -1;
  int32_t stepsRun_ = 0;
  int32_t itemCount_ = 0;  // import actions: the number of items to import
  bool changed_ = false;
  bool directCall_ = false;
  bool lastResult_ = false;
  bool stopped_ = false;
  int32_t errorCode_ = 0;
  CGlyph* glyph_ = nullptr;
  std::unique_ptr<plat::StatusViewer> status_;
  uint32_t modifierKeys_;
  std::unique_ptr<CFontActionTarget> target_;
};

// Actions that change glyph information only: no progress display.
class CFontInfoAction : public CFontAction {
public:
  CFontInfoAction(int32_t kind, CBmpFont* font, int32_t titleId) : CFontAction(kind, font, titleId) {}
  bool ShowsProgress() override { return false; }
};

// Actions that filter glyph bitmaps through a work image in the font's depth and palette.
class CFontTransformAction : public CFontAction {
public:
  CFontTransformAction(int32_t kind, CBmpFont* font, int32_t titleId) : CFontAction(kind, font, titleId) {}
  ~CFontTransformAction() override;

  bool ApplyToGlyph(CGlyph* glyph) override;
  bool RepeatsGlyphs() override { return false; }
  bool Prepare() override;
  // Trims a changed glyph's bitmap to its content.
  void AfterGlyph() override;

  CPixMap& Work() { return work_; }

protected:
  void PrepareWork();

  CPixMap work_;
};

// Transforms that move pixels out of a glyph's own box paint it on a canvas that holds every
// glyph of the font.
class CFontTransformCanvasAction : public CFontTransformAction {
public:
  CFontTransformCanvasAction(int32_t kind, CBmpFont* font, int32_t titleId)
      : CFontTransformAction(kind, font, titleId) {}
  ~CFontTransformCanvasAction() override;

  bool ApplyToGlyph(CGlyph* glyph) override;
  bool RepeatsGlyphs() override { return false; }
  bool Prepare() override;
  // The font's bounding rectangle grown by a pixel; keeps its centre.
  virtual void GetCanvasRect(plat::Rect* rect);
  virtual void PaintGlyphOnCanvas(CGlyph* glyph);
  virtual void TakeGlyphFromCanvas(CGlyph* glyph);

  CPixMap* Canvas() const { return canvas_.get(); }

protected:
  bool MakeCanvas();

  std::unique_ptr<CPixMap> canvas_;
  double centreX_ = 0;
  double centreY_ = 0;
};
