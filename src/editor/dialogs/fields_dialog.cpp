/*
 * Moves values between controls and the variables bound to them through four lists of fields. A
 * typed number, list choice or check box click makes OnCommand run a full exchange, while sliders
 * and colour buttons write their one variable directly. Each path ends in Changed(), which lets
 * the derived dialog react before the preview is marked. The exchanging_ count is raised while the
 * code itself sets controls, so that the notifications this causes are not taken for user input.
 */
#include "editor/dialogs/fields_dialog.h"

#include <algorithm>
#include <cmath>

#include "platform/core/text.h"
#include "ui/dialogs/ddx_text_expr.h"

using namespace plat;

namespace {

// Fifteen significant digits hide binary rounding: 0.1 shows as "0.1" and 12.0 as "12".
std::string FormatReal(double v) { return FormatC("%.15g", v); }

}  // namespace

// The result points into the numbers vector, so adding another field may invalidate it.
template <class Base>
typename CFieldsDialog<Base>::NumberEntry* CFieldsDialog<Base>::FindNumber(uint32_t edit) {
  for (NumberEntry& n : numbers)
    if (n.f.edit == edit) return &n;
  return nullptr;
}

// Null for an unknown edit, for a field without a slider, and before the first exchange has
// created it.
template <class Base>
CZipSliderCtl* CFieldsDialog<Base>::SliderOf(uint32_t edit) {
  NumberEntry* n = FindNumber(edit);
  return n ? n->slider.get() : nullptr;
}

template <class Base>
CColorButton* CFieldsDialog<Base>::ColourButton(uint32_t id) {
  for (ColourEntry& c : colours)
    if (c.f.button == id) return c.button.get();
  return nullptr;
}

template <class Base>
void CFieldsDialog<Base>::ShowItem(uint32_t id, bool show) {
  if (Wnd* w = this->GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

template <class Base>
void CFieldsDialog<Base>::ShowField(uint32_t edit) {
  NumberEntry* n = FindNumber(edit);
  if (!n || !this->GetDlgItem(edit)) return;
  // Setting the text raises EN_CHANGE, which OnCommand would otherwise read as typing. It is a
  // count rather than a flag because OnCommand calls this with its own increment still held.
  ++exchanging_;
  const SNumberField& f = n->f;
  std::string text;
  if (f.real) text = FormatReal(*f.real);
  else if (f.value16) text = std::to_string(*f.value16);
  else if (f.valueU) text = std::to_string(*f.valueU);
  else if (f.value) text = std::to_string(*f.value);
  this->SetDlgItemText(edit, text);
  if (n->slider && n->slider->IsWindow()) {
    // The slider holds whole numbers, so a real value loses its fraction: -2.7 gives -2. The clamp
    // keeps large values within int32_t for the cast. A field with a slider must have one of the
    // four pointers bound, as the last case reads value unconditionally.
    const double v = f.real ? std::trunc(*f.real) : f.value16 ? *f.value16 : f.valueU ? *f.valueU : *f.value;
    n->slider->SetPos(static_cast<int32_t>(std::clamp(v, -1e9, 1e9)), true);
  }
  --exchanging_;
}

template <class Base>
void CFieldsDialog<Base>::DoDataExchange(DataExchange* dx) {
  Base::DoDataExchange(dx);
  for (NumberEntry& n : numbers) {
    SNumberField& f = n.f;
    if (f.slider && this->GetDlgItem(f.slider) && !n.slider) {
      n.slider = std::make_unique<CZipSliderCtl>();
      DDX_Control(dx, f.slider, *n.slider);
      n.slider->SetRange(f.sliderLo, f.sliderHi);
      n.slider->SetTicFreq(1);
      n.slider->SetBitmaps(0, 0, 0, kSliderDialogFlags);
    }
    // A template may leave out an edit; its field is then skipped and the bound variable keeps its
    // value.
    if (!this->GetDlgItem(f.edit)) continue;
    if (!dx->saveAndValidate) {
      ShowField(f.edit);
      continue;
    }
    bool clamped = false;
    // Returns the nearer limit and notes that it had to: 150 with limits 0 and 100 gives 100 and
    // sets clamped. With f.clamp off the value passes through.
    auto fit = [&](double v) {
      if (!f.clamp) return v;
      const double c = std::clamp(v, f.lo, f.hi);
      clamped = clamped || c != v;
      return c;
    };
    if (f.real) {
      // A half-typed number ("-") keeps the value it had.
      double d = *f.real;
      // Infinity and NaN are refused like unreadable text, as neither could be sensibly limited or
      // shown.
      if (!DDX_TextExprFloat(dx, f.edit, &d, 15) || !std::isfinite(d)) d = *f.real;
      *f.real = fit(d);
    } else if (f.value16) {
      int32_t v = *f.value16;
      DDX_TextExpr(dx, f.edit, v);
      *f.value16 = static_cast<int16_t>(fit(std::clamp(v, -32768, 32767)));
    } else if (f.valueU) {
      DDX_TextExpr(dx, f.edit, *f.valueU);
      *f.valueU = static_cast<uint32_t>(fit(*f.valueU));
    } else if (f.value) {
      DDX_TextExpr(dx, f.edit, *f.value);
      *f.value = static_cast<int32_t>(fit(*f.value));
    }
    // OnCommand looks here after the exchange to decide whether the typed text must be replaced.
    if (clamped) clamped_.insert(f.edit);
  }
  for (SComboField& c : combos) {
    if (!this->GetDlgItem(c.id)) continue;
    // Variables count from 1 and the list from 0, so a stored 0 becomes -1, no selection. On the
    // way back, in a list of three, index 2 stores 3; index -1 stores 0 with allowNone and 1
    // without.
    int32_t index = *c.value - 1;
    DDX_CBIndex(dx, c.id, index);
    if (dx->saveAndValidate)
      *c.value = index < 0 && c.allowNone ? 0 : std::clamp(index, 0, static_cast<int32_t>(c.count) - 1) + 1;
  }
  for (auto& [id, value] : checks)
    if (this->GetDlgItem(id)) DDX_Check(dx, id, *value);
  for (ColourEntry& c : colours) {
    if (!c.button && this->GetDlgItem(c.f.button)) {
      c.button = std::make_unique<CColorButton>();
      DDX_Control(dx, c.f.button, *c.button);
    }
    if (!c.picker && c.f.picker && this->GetDlgItem(c.f.picker)) {
      c.picker = std::make_unique<CColorPickerButton>();
      DDX_Control(dx, c.f.picker, *c.picker);
    }
  }
}

template <class Base>
bool CFieldsDialog<Base>::OnInitDialog() {
  ++exchanging_;
  // The lists are filled before the base set-up, since an entry must exist before an exchange can
  // select it.
  for (SComboField& c : combos) FillComboBox(*this, c.id, c.items, c.count);
  const bool r = Base::OnInitDialog();
  for (NumberEntry& n : numbers) ShowField(n.f.edit);
  for (ColourEntry& c : colours) {
    if (!c.button) continue;
    c.button->EnableOtherButton("Other...");
    c.button->SetColor(static_cast<ColorRef>(*c.f.value & 0xFFFFFF));
    if (c.picker) c.picker->SetTarget(c.button.get());
  }
  UpdateVisibility();
  --exchanging_;
  return r;
}

// The hook may adjust other values, so it runs before visibility is worked out from them, and the
// preview is marked last.
template <class Base>
void CFieldsDialog<Base>::Changed(uint32_t id) {
  OnFieldChanged(id);
  UpdateVisibility();
  this->MarkChanged();
}

template <class Base>
bool CFieldsDialog<Base>::OnCommand(WPARAM wParam, LPARAM lParam) {
  const uint32_t id = LOWORD(wParam);
  const uint32_t code = HIWORD(wParam);
  // A nonzero lParam means that a control sent the command; menu and accelerator commands carry
  // zero and go to the base.
  if (lParam != 0 && !exchanging_) {
    if (code == EN_CHANGE)
      if (NumberEntry* n = FindNumber(id)) {
        ++exchanging_;
        // Cleared first, so that only limits applied by this exchange count. UpdateData reads
        // every field, not just the edited one.
        clamped_.clear();
        this->UpdateData(true);
        // Only the field the user types in is shown back: the others keep what is typed.
        if (clamped_.count(id)) ShowField(id);
        else if (n->slider && n->slider->IsWindow()) {
          const SNumberField& f = n->f;
          const double v = f.real ? std::trunc(*f.real) : f.value16 ? *f.value16 : f.valueU ? *f.valueU : *f.value;
          n->slider->SetPos(static_cast<int32_t>(std::clamp(v, -1e9, 1e9)), true);
        }
        Changed(id);
        --exchanging_;
        return true;
      }
    const bool combo = code == CBN_SELCHANGE && std::any_of(combos.begin(), combos.end(), [&](auto& c) { return c.id == id; });
    const bool check = code == BN_CLICKED && std::any_of(checks.begin(), checks.end(), [&](auto& c) { return c.first == id; });
    if (combo || check) {
      ++exchanging_;
      this->UpdateData(true);
      Changed(id);
      --exchanging_;
      return true;
    }
    // Only this colour is stored, without a full exchange, so the other fields are not read again.
    if (code == BN_CLICKED)
      for (ColourEntry& c : colours)
        if (c.f.button == id && c.button) {
          ++exchanging_;
          *c.f.value = static_cast<uint32_t>(c.button->GetColor()) & 0xFFFFFF;
          Changed(id);
          --exchanging_;
          return true;
        }
  }
  return Base::OnCommand(wParam, lParam);
}

template <class Base>
bool CFieldsDialog<Base>::OnWndMsg(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_HSCROLL && !exchanging_) {
    for (NumberEntry& n : numbers) {
      // The scroll message carries its sender in lParam, compared here as a window object; scrolls
      // from other controls fall through to the base.
      if (!n.slider || reinterpret_cast<Wnd*>(lParam) != n.slider.get()) continue;
      // The position is stored without the lo and hi limits, so the slider's own range has to lie
      // within them.
      const int32_t pos = n.slider->GetPos();
      SNumberField& f = n.f;
      if (f.real) *f.real = pos;
      else if (f.value16) *f.value16 = static_cast<int16_t>(pos);
      else if (f.valueU) *f.valueU = static_cast<uint32_t>(std::max(0, pos));
      else if (f.value) *f.value = pos;
      ++exchanging_;
      ShowField(f.edit);
      Changed(f.edit);
      --exchanging_;
      if (result) *result = 0;
      return true;
    }
  }
  return Base::OnWndMsg(msg, wParam, lParam, result);
}

// The template bodies live in this file, so each base needs an instantiation here to match its
// extern declaration in the header.
template class CFieldsDialog<CWholeFontDialog>;
template class CFieldsDialog<CWholeFontOutlineDialog>;
