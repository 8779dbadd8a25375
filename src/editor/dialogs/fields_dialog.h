// The frame the filter and transform dialogs share: their numeric fields (an edit, often with a
// slider), drop-down lists, check boxes and colour buttons are bound straight to the
// process-wide parameters, so that the preview and the run see what the dialog shows. A typed
// value outside its range is replaced by the nearer end and shown back; a slider writes its
// position and the edit follows. Every change marks the preview due.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/dialogs/sampled_dialog.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/service_button.h"
#include "ui/dialogs/zip_slider.h"

struct SNumberField {
  uint32_t edit = 0;
  uint32_t slider = 0;  // 0: none
  int32_t* value = nullptr;
  int16_t* value16 = nullptr;
  uint32_t* valueU = nullptr;
  double* real = nullptr;
  bool clamp = true;
  double lo = 0, hi = 0;  // typed values
  int32_t sliderLo = 0, sliderHi = 0;
};

struct SComboField {
  uint32_t id = 0;
  int32_t* value = nullptr;  // index + 1
  const char* const* items = nullptr;
  size_t count = 0;
  bool allowNone = false;  // no entry chosen keeps 0
};

struct SColourField {
  uint32_t button = 0;
  uint32_t picker = 0;  // 0: none
  uint32_t* value = nullptr;  // 0x00BBGGRR
};

template <class Base>
class CFieldsDialog : public Base {
public:
  CFieldsDialog(CImageAction* action, uint32_t templateId) : Base(action, templateId) {}
  // Over a sample glyph of a font action's font.
  CFieldsDialog(CFontAction* action, uint32_t templateId) : Base(action, templateId) {}

  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool OnWndMsg(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
  // Passes the values on before each turn's preview (font actions read their own record).
  bool ContinueModal() override {
    if (beforePreview) beforePreview();
    return Base::ContinueModal();
  }

  // Adds a field; call from the constructor.
  void Number(const SNumberField& f) { numbers.push_back({f, nullptr}); }
  void Combo(const SComboField& f) { combos.push_back(f); }
  void Check(uint32_t id, int32_t* value) { checks.push_back({id, value}); }
  void Colour(const SColourField& f) { colours.push_back({f, nullptr, nullptr}); }

  void ShowItem(uint32_t id, bool show);
  CZipSliderCtl* SliderOf(uint32_t edit);
  CColorButton* ColourButton(uint32_t id);
  // The value shown in an edit from its bound variable.
  void ShowField(uint32_t edit);

  std::function<void()> beforePreview;

protected:
  // After any control changed (the id of the control), before the preview is marked.
  virtual void OnFieldChanged(uint32_t id) { (void)id; }
  // Shows and hides the controls that depend on other values.
  virtual void UpdateVisibility() {}

  struct NumberEntry {
    SNumberField f;
    std::unique_ptr<CZipSliderCtl> slider;
  };
  struct ColourEntry {
    SColourField f;
    std::unique_ptr<CColorButton> button;
    std::unique_ptr<CColorPickerButton> picker;
  };
  std::vector<NumberEntry> numbers;
  std::vector<SComboField> combos;
  std::vector<std::pair<uint32_t, int32_t*>> checks;
  std::vector<ColourEntry> colours;
  int32_t exchanging_ = 0;

private:
  void Changed(uint32_t id);
  NumberEntry* FindNumber(uint32_t edit);
  std::set<uint32_t> clamped_;
};

class CWholeFontOutlineDialog;
extern template class CFieldsDialog<CWholeFontDialog>;
extern template class CFieldsDialog<CWholeFontOutlineDialog>;

using CFilterFieldsDialog = CFieldsDialog<CWholeFontDialog>;
using CTransformFieldsDialog = CFieldsDialog<CWholeFontOutlineDialog>;
