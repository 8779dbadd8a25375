// Image > Place Into Font: the dialog that chooses how the new glyphs are named and numbered,
// and the command that turns the cells (or the whole image when there are none) into a bitmap
// font through the picture import, then hands that font to the export.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CBmpFont;
struct TRACEOPTIONS;

// The export that receives the placed font: by default the editor export, which sends it to
// the outline editor or writes a KGX file; tests may put another in its place.
using PlaceIntoFontExport = void (*)(CBmpFont* font, TRACEOPTIONS* tracerOptions, int32_t* asked,
                                     int32_t* outlineMode, const std::string& imageName);
PlaceIntoFontExport SetPlaceIntoFontExport(PlaceIntoFontExport exportFont);
PlaceIntoFontExport PlaceIntoFontExporter();

class CGlyphImportDialog : public plat::Dialog {
public:
  CGlyphImportDialog(bool placeAll, bool cellsSelected, plat::Wnd* parent = nullptr);
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  void OnOK() override;

  // "%s%.4X%s" and the like, from the base and digits.
  std::string SampleName() const;

  int32_t placeAll, cellsSelected;
  std::string prefix, suffix;
  int32_t nameIndexStart, numericBase, digits, assignMode, unicodeStart, skipEmpty;
  int32_t target = 1;  // 1: a new font
  std::string nameRange;

private:
  // The name range chosen in the list, -1 for none.
  int32_t ChosenNameRange() const;
  void ShowModeControls();
  void OnFieldsChanged();
  void OnBaseChanged();
  int32_t exchanging_ = 0;
};
