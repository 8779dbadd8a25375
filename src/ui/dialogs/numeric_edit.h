// An integer field made of a digits-only edit box, an optional spin, an optional button that
// opens a popup slider under the mouse and an optional value bar along its bottom that can be
// clicked and dragged. Owner and parts talk through window messages registered by name, so
// that the field can be driven like a common control.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi/gdi_objects.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

// The registered names; each message's number comes from RegisterWindowMessage.
inline constexpr const char* kNemGetPosName = "NEM_GETPOS-{C513E47E-D128-4513-8460-B6C944A49131}";
inline constexpr const char* kNemSetPosName = "NEM_SETPOS-{1C7869E2-36D2-4ECC-87E4-83D6C9E96091}";
inline constexpr const char* kNemGetRangeName = "NEM_GETRANGE-{1C44A6B3-BE9D-42BD-AB38-9163E29BC117}";
inline constexpr const char* kNemSetRangeName = "NEM_SETRANGE-{E9B01DF7-768A-4D92-BBFA-D2D5CAD33368}";
inline constexpr const char* kNemGetReadOnlyName = "NEM_GETREADONLY-{8B3AA626-3B6C-44A9-A0E6-49AE1E4D1F81}";
inline constexpr const char* kNemSetReadOnlyName = "NEM_SETREADONLY-{BF0C3B60-FBA8-401E-8080-8FA0C0492EB5}";
inline constexpr const char* kNenChangedName = "NEN_CHANGED-{B31B409A-C3AC-40A6-973F-38AF23C36455}";
inline constexpr const char* kNemPopupStateChangeName = "NEM_POPUPSTATECHANGE-{B75C49BC-8796-4681-96D9-3BC05812953A}";
inline constexpr const char* kNemShowPopupName = "NEM_SHOWPOPUP-{9CDA331B-15F1-43EA-AAEF-C04C3E966486}";

// Their numbers, registered when the program starts.
extern const uint32_t NEM_GETPOS;          // returns the value
extern const uint32_t NEM_SETPOS;          // lParam: the new value
extern const uint32_t NEM_GETRANGE;        // wParam, lParam: int32_t* min and max, either may be null
extern const uint32_t NEM_SETRANGE;        // wParam, lParam: min and max
extern const uint32_t NEM_GETREADONLY;
extern const uint32_t NEM_SETREADONLY;     // wParam: the flag
extern const uint32_t NEN_CHANGED;         // to the owner: lParam the value
extern const uint32_t NEM_POPUPSTATECHANGE;  // from the popup: wParam 0 opened, 1 closed
extern const uint32_t NEM_SHOWPOPUP;       // from the button

// Style bits of the field's own window style.
inline constexpr uint32_t NES_SPIN = 0x01, NES_POPUP = 0x02, NES_BAR = 0x04, NES_NOTIFYDRAG = 0x08;
inline constexpr plat::ColorRef kOutOfRangeColor = 0x8080FF;

// The edit box: only digits and '-' may be typed; red while the typed value lies outside the
// field's range.
class CMyEdit : public plat::Edit {
public:
  CMyEdit();
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool PreTranslateMessage(plat::Msg& msg) override;

  int32_t outOfRange = 0;

private:
  plat::LRESULT OnReflectedCommand(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT OnCtlColor(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::Brush red_;
};

// The popup button: it asks its field to open the popup slider and stays pushed while the
// slider is open. It never becomes the default button.
class CMyButton : public plat::Button {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

private:
  plat::LRESULT OnReflectedCommand(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT OnSetStyle(plat::WPARAM wParam, plat::LPARAM lParam);
};

class CNumericEdit;

// The popup slider: follows the mouse while the button that opened it stays down, tells the
// field each value and closes at the release. It deletes itself.
class CMyTrackPopup : public plat::Wnd {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  // Opens at the screen point with the field's range and value.
  bool Open(CNumericEdit& field, plat::Point at);

  int32_t minValue = 0, maxValue = 100, value = 0;
  CNumericEdit* owner = nullptr;
  double scale = 1;

protected:
  void PostNcDestroy() override { delete this; }

private:
  void OnPaint();
  void OnSize(uint32_t kind, int32_t cx, int32_t cy);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  plat::LRESULT OnCaptureChanged(plat::WPARAM wParam, plat::LPARAM lParam);
  void Close();
  bool closing_ = false;
};

class CNumericEdit : public plat::Wnd {
public:
  CNumericEdit();
  ~CNumericEdit() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Clamps into the range; the edit box shows v as given. Tells the owner, except during a
  // drag without NES_NOTIFYDRAG.
  void SetValue(int32_t v);
  // Moves the value into the new range.
  void SetRange(int32_t minimum, int32_t maximum);
  int32_t GetValue() const { return value; }
  void GetRange(int32_t* minimum, int32_t* maximum) const;
  bool GetReadOnly() const;
  // Changes the field's own style bits and lays the parts out again.
  void ModifyFieldStyle(uint32_t remove, uint32_t add);

  int32_t minValue = 0, maxValue = 100;
  int32_t value = 0;
  int32_t barTracking = 0;
  plat::Rect bar;
  double barScale = 1;
  int32_t fromUser = 0;
  CMyButton popupButton;
  plat::SpinButtonCtrl spin;
  CMyEdit edit;

private:
  int32_t OnCreate(plat::CreateStruct* cs);
  void OnSize(uint32_t kind, int32_t cx, int32_t cy);
  void OnPaint();
  void OnSetFocus(plat::Wnd* old);
  void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags);
  void OnVScroll(uint32_t code, uint32_t pos, plat::Wnd* bar);
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  plat::LRESULT OnCaptureChanged(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT OnGetPos(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnSetPos(plat::WPARAM, plat::LPARAM lParam);
  plat::LRESULT OnGetRange(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT OnSetRange(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT OnGetReadOnly(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnSetReadOnly(plat::WPARAM wParam, plat::LPARAM);
  plat::LRESULT OnPopupStateChange(plat::WPARAM wParam, plat::LPARAM);
  plat::LRESULT OnShowPopup(plat::WPARAM, plat::LPARAM);

  void Layout();
  void ShowValueInEdit(int32_t shown);
  void SetFromBar(int32_t x);
  void EndBarDrag();
  void NotifyOwner();
};

// Dialog data exchange of a numeric field by its control id.
void DDX_NumericEdit(plat::DataExchange* dx, uint32_t id, int32_t& value);
