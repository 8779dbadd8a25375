// The export's two questions: how outlines are obtained (CKorvaneExportDialog) and which font
// of the outline editor receives the glyphs (CKorvaneTargetDialog).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/trace_options.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CFontAction;
class CFontListSource;

class CKorvaneExportDialog : public plat::Dialog {
public:
  CKorvaneExportDialog(CFontAction* owner, TRACEOPTIONS* options, plat::Wnd* parent);

  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  void DoDataExchange(plat::DataExchange* dx) override;

  // 0 trace missing outlines, 1 always trace, 2 existing outlines only (as OutlineMode).
  int32_t outlineChoice = 0;
  int32_t dontAsk = 0;

private:
  // The tracing options, asked through the font parameter source.
  void OnTraceOptions();

  CFontAction* owner_;
  TRACEOPTIONS* options_;
};

// One font open in the editor.
struct CKVImportTarget {
  char name[256];
  int32_t fontIndex;
};

class CKorvaneTargetDialog : public plat::Dialog {
public:
  explicit CKorvaneTargetDialog(plat::Wnd* parent);
  ~CKorvaneTargetDialog() override;

  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  // The fonts from the editor's font list, in its order.
  virtual void FillTargets();
  void FillCombo();
  virtual void Refresh();
  // The chosen font, or null for a new one.
  const CKVImportTarget* GetSelectedTarget() const;
  const std::vector<std::unique_ptr<CKVImportTarget>>& Targets() const { return targets_; }
  plat::ComboBox& Combo() { return combo_; }

  // The choice, 1 for "New font..." and k + 1 for target k; kept for the whole run.
  static int32_t& Selection();

protected:
  // The list the targets come from; the editor's unless a test gives another.
  virtual std::unique_ptr<CFontListSource> MakeFontList();

  std::vector<std::unique_ptr<CKVImportTarget>> targets_;
  plat::ComboBox combo_;
};
