// CPanelDlg: the dialog base of the option pages and floating panels. It carries a plain
// toolbar control whose buttons follow the panel's command handlers at idle time, and gives
// tooltips from the string table (the text after the first newline). CMyCheckBox is a check
// box painted from a bitmap of 13x13 cells. The layout helpers rescale controls between fonts.
#pragma once

#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CMyToolBarCtrl : public plat::ToolBarCtrl {};

class CPanelDlg : public plat::Dialog {
public:
  explicit CPanelDlg(uint32_t templateId, plat::Wnd* parent = nullptr);
  explicit CPanelDlg(const plat::DialogTemplate* tmpl, plat::Wnd* parent = nullptr);
  ~CPanelDlg() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool OnInitDialog() override;
  bool OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
  // Hooks for the pages.
  virtual void OnPanelHook1() {}
  virtual void OnPanelHook2() {}

  plat::LRESULT OnIdleUpdateCmdUI(plat::WPARAM, plat::LPARAM);
  // Answers true; the text goes into the request's own buffer.
  bool OnToolTipText(plat::NMHDR* hdr, plat::LRESULT* result);

  CMyToolBarCtrl toolBar;
  int32_t initialised = 0;
};

class CMyCheckBox : public plat::Wnd {
public:
  ~CMyCheckBox() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  virtual void DrawItem(plat::DRAWITEMSTRUCT& dis);

  int32_t checked = 0;
  int32_t pressed = 0;
  int32_t autoCheck = 0;

private:
  int32_t OnCreateMsg(plat::CreateStruct* cs);
  void OnPaintMsg();
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  plat::LRESULT OnGetCheck(plat::WPARAM, plat::LPARAM) { return checked; }
  plat::LRESULT OnSetCheck(plat::WPARAM wParam, plat::LPARAM);
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
};

// Average character width and height of `font` (default: GDI font 2) and of the window's own
// font; both (1, 1) when the window or a font is missing.
void GetDialogFontMetrics(plat::Wnd* window, plat::Size& fontMetrics, plat::Size& windowMetrics,
                          const plat::Font* font = nullptr);
// Scales the control's place in the parent; an icon static only moves.
void RescaleControl(plat::Wnd* parent, plat::Wnd* control, plat::Point numerators, int32_t xDenominator,
                    int32_t yDenominator, const plat::Font* font = nullptr);
void ScaleRect(plat::Rect& r, plat::Point numerators, int32_t xDenominator, int32_t yDenominator);
// Each edge v becomes ((v + a - 1) * b) / a across, ((v + c - 1) * d) / c down.
void ScaleRectRoundUp(plat::Rect& r, int32_t a, int32_t b, int32_t c, int32_t d);
