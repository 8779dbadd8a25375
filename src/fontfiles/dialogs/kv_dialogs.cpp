/*
 * Asks for the outline mode and for the editor font that takes the glyphs. The first dialog trades
 * tracing options with the shared FontDialogValues record. The second turns the editor's font list
 * into targets_, mirrors it in the combo box below a row for a new font, and keeps the choice in a
 * static that outlives the dialog. targets_ has to be filled before the combo box, whose rows and
 * selection range come from it.
 */
#include "fontfiles/dialogs/kv_dialogs.h"

#include <algorithm>
#include <cstring>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/actions/font_action.h"
#include "bitmapfont/actions/font_parameters.h"
#include "fontfiles/dialogs/fontfiles_dialogs_res.h"
#include "fontfiles/link/font_list_source.h"

using namespace plat;

// ---- how outlines are obtained ----

CKorvaneExportDialog::CKorvaneExportDialog(CFontAction* owner, TRACEOPTIONS* options, Wnd* parent)
    : Dialog(IDD_KV_EXPORT, parent), owner_(owner), options_(options) {}

const MessageMap* CKorvaneExportDialog::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapCommand<&CKorvaneExportDialog::OnTraceOptions>(IDC_KV_TRACE_OPTIONS),
  };
  static constexpr MessageMap map{&Dialog::ThisMap, entries};
  return &map;
}

void CKorvaneExportDialog::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  DDX_Radio(dx, IDC_KV_TRACE_MISSING, outlineChoice);
  DDX_Check(dx, IDC_KV_DONT_ASK, dontAsk);
}

// The shared record is loaded before the question and read back only when it is accepted, so a
// cancel leaves the caller's options and dontAsk as they were.
void CKorvaneExportDialog::OnTraceOptions() {
  SFontDialogValues::Tracing& tracing = FontDialogValues().tracing;
  if (options_) tracing.options = *options_;
  const CBmpFont* font = owner_ ? owner_->Font() : nullptr;
  tracing.colour = !font || font->Depth() != 1;
  tracing.dontAsk = dontAsk;
  if (!AskFontDialog(FontDialog::tracingOptions, owner_)) return;
  if (options_) *options_ = tracing.options;
  dontAsk = tracing.dontAsk;
  UpdateData(false);
}

// ---- which font receives the glyphs ----

namespace {
constexpr const char* kNewFont = "New font...";
}

int32_t& CKorvaneTargetDialog::Selection() {
  static int32_t selection = 1;
  return selection;
}

CKorvaneTargetDialog::CKorvaneTargetDialog(Wnd* parent) : Dialog(IDD_KV_TARGET, parent) {}

CKorvaneTargetDialog::~CKorvaneTargetDialog() {
  // The combo box goes with the window, before its member.
  if (IsWindow()) DestroyWindow();
}

std::unique_ptr<CFontListSource> CKorvaneTargetDialog::MakeFontList() {
  return std::make_unique<CKorvaneFontListSource>();
}

bool CKorvaneTargetDialog::OnInitDialog() {
  const bool result = Dialog::OnInitDialog();
  // FillCombo takes its first row's text from the combo box, so an empty one is seeded here; its
  // ResetContent drops the "-" row again.
  if (combo_.GetCount() == 0) {
    combo_.AddString(kNewFont);
    combo_.AddString("-");
  }
  FillTargets();
  FillCombo();
  return result;
}

void CKorvaneTargetDialog::FillTargets() {
  targets_.clear();
  std::unique_ptr<CFontListSource> list = MakeFontList();
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    auto target = std::make_unique<CKVImportTarget>();
    const char* name = list->GetFontName(i);
    std::strncpy(target->name, name ? name : "", sizeof target->name - 1);
    // strncpy writes no terminator for a name of 255 characters or more; this byte ends it.
    target->name[sizeof target->name - 1] = 0;
    target->fontIndex = list->GetFontIndex(i, 0);
    targets_.push_back(std::move(target));
  }
}

void CKorvaneTargetDialog::FillCombo() {
  const std::string first = combo_.GetCount() > 0 ? combo_.GetLBText(0) : std::string(kNewFont);
  combo_.ResetContent();
  combo_.AddString(first);
  for (const auto& target : targets_) combo_.AddString(target->name);
  int32_t& selection = Selection();
  const int32_t count = static_cast<int32_t>(targets_.size());
  // Row 0 is the new font, so three targets allow 1 to 4 and a remembered 6 becomes 4.
  if (count == 0)
    selection = 1;
  else
    selection = std::clamp(selection, 1, count + 1);
  combo_.EnableWindow(count > 0);
  UpdateData(false);
}

void CKorvaneTargetDialog::Refresh() {
  FillTargets();
  FillCombo();
}

void CKorvaneTargetDialog::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_KV_TARGET, combo_);
  int32_t index = Selection() - 1;
  DDX_CBIndex(dx, IDC_KV_TARGET, index);
  if (dx->saveAndValidate) Selection() = index + 1;
}

// Selection 2 is the first target, targets_[0]. The pointer belongs to targets_ and dies at the
// next FillTargets or with the dialog.
const CKVImportTarget* CKorvaneTargetDialog::GetSelectedTarget() const {
  const int32_t s = Selection();
  if (s <= 1 || s - 2 >= static_cast<int32_t>(targets_.size())) return nullptr;
  return targets_[static_cast<size_t>(s - 2)].get();
}
