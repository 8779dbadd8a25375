// Fill Outline: the colour, opacity and shift of Tools > Outline > Fill, with its preview.
#pragma once

#include <cstdint>

#include "editor/dialogs/sampled_dialog.h"
#include "ui/dialogs/color_button.h"
#include "ui/dialogs/zip_slider.h"

class CFillContourDialog : public CWholeFontDialog {
public:
  explicit CFillContourDialog(CImageAction* action, plat::Wnd* parent = nullptr);
  // For a font's fill: edits the font actions' fill values, the preview a sample glyph.
  explicit CFillContourDialog(CFontAction* action, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;

  int32_t opacity, shiftX, shiftY;
  CColorButton colourButton;
  CZipSliderCtl slider;

private:
  void LoadSettings();
  void OnOpacityEdited();
  void OnShiftEdited();
  void OnColourChosen();
  plat::LRESULT OnHScrollMsg(plat::WPARAM, plat::LPARAM);
  int32_t exchanging_ = 0;
};
