// The Text tool: a click sets where a line of text goes and opens the small "Text Tool" window
// with the text's edit field, the font's description and a Font button. The view renders the
// text into a floating selection, so it moves like any selection until it is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/tools/selection_helper.h"
#include "platform/core/stored_records.h"
#include "platform/gdi/font.h"
#include "platform/ui/dialog.h"

class CTextTool;
class CTTFrame;

// "Face Light Italic at 40 pixels": the face, the weight's word and italic, the pixel height.
std::string DescribeTextFont(const plat::FontRecord& font, int32_t pixelHeight);

class CTextToolDlg : public plat::Dialog {
public:
  explicit CTextToolDlg(CTextTool* tool);

  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  // A panel: Enter and Escape do not close it.
  void OnOK() override {}
  void OnCancel() override {}

  void BuildDescription();
  void ChooseFont();

  std::string text;
  std::string description;
  plat::FontRecord font;
  int32_t pointSize = 0;
  CTextTool* tool;

private:
  // The edit field shows the text at one size, whatever the chosen one.
  void MakeEditFont();
  std::unique_ptr<plat::Font> editFont_;
};

class CTextTool : public CSelectionHelper<CStEditTool> {
public:
  explicit CTextTool(CEditableZoomView* view);
  ~CTextTool() override;

  void DrawFeedback(int32_t, CDrawDC*) override {}
  void UpdateCursor(int32_t bits) override;
  int32_t ModeCursor(int32_t mode) const override;
  int16_t OptionsQuery() const override { return 400; }
  void CreateOptionsWindow() override;
  void DestroyOptionsWindow() override;
  void AttachOptionsControls() override;
  void OnOptionsWindowClosed() override { edit = nullptr; }
  plat::Point GetOptionsWindowPosition() const override;
  void Activate(int32_t bits) override;
  void HideOptionsWindow() override;
  void OnButtonDown(int32_t bits, plat::Point image) override;
  int32_t OnButtonUp(int32_t bits, plat::Point image) override;
  void OnMouseMove(int32_t bits, plat::Point image) override;
  void OnCancelDrag() override;
  void OnDrawColorChanged() override;
  // Typing at the view goes to the edit field, which takes the focus.
  bool TakeKeyMessage(uint32_t message, uint32_t key) override;

  // Empty when the window or its edit field is not there.
  void SetEditText(const std::string& s);
  // The edit field changed: its text goes to the view, rendered after a pause.
  void OnTextChanged();
  CTextToolDlg* Dialog() const { return dialog; }
  CTTFrame* Frame() const { return frame; }
  plat::Wnd* Edit() const { return edit; }

  plat::Point textPosition{0, 0};
  CTextToolDlg* dialog = nullptr;
  plat::Wnd* edit = nullptr;

private:
  void ChangedByKey();
  // Cleared by the frame when it goes.
  CTTFrame* frame = nullptr;
};
