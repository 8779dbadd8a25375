// A static text with its own colours and font that can act as a link: a click shows or hides
// a window, runs a dialog, opens a document or address with the desktop and sends a message,
// as configured. An opened link takes the visited colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

inline constexpr plat::ColorRef kVisitedLinkColor = 0x00C08000;

class CStaticEx : public plat::Static {
public:
  CStaticEx();
  ~CStaticEx() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Clicks always reach the control; it acts on them with SS_NOTIFY or a link.
  bool Create(std::string_view text, uint32_t style, const plat::Rect& rect, plat::Wnd* parent,
              uint32_t id = plat::IDC_STATIC);

  void SetLink(std::string_view target) { link = std::string(target); }
  plat::ColorRef SetTextColor(plat::ColorRef c);  // answers the previous colour
  plat::ColorRef SetVisitedColor(plat::ColorRef c);
  plat::ColorRef SetBackgroundColor(plat::ColorRef c);
  using plat::Static::SetFont;
  // false for a null description.
  bool SetFont(const plat::FontDesc* desc);
  bool SetFont(int32_t height, int32_t weight, uint8_t pitchAndFamily, std::string_view face);
  static plat::FontDesc MakeLogFont(int32_t height, int32_t weight, uint8_t pitchAndFamily, std::string_view face);
  void SetNotify(bool on);
  // Takes over the other control's link, colours, font and click actions.
  void Assign(const CStaticEx& other);
  virtual void CreateBackgroundBrush();

  // What a click does; answers the click message's result.
  plat::LRESULT OnClicked();

  plat::Wnd* toggleWindow = nullptr;
  plat::Wnd* messageTarget = nullptr;
  uint32_t clickMessage = 0;
  int32_t clickWParam = 0, clickLParam = 0;
  plat::Dialog* linkedDialog = nullptr;
  uint8_t handCursor = 0;
  std::unique_ptr<plat::Brush> backgroundBrush;
  int32_t visited = 0;
  std::string link;
  plat::ColorRef backgroundColor;
  plat::ColorRef textColor;
  plat::ColorRef visitedColor = kVisitedLinkColor;
  std::unique_ptr<plat::Font> font;

private:
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  plat::LRESULT OnCtlColor(plat::WPARAM wParam, plat::LPARAM lParam);
  plat::LRESULT OnReflectedCommand(plat::WPARAM wParam, plat::LPARAM lParam);
};
