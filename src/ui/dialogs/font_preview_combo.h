// A combo box of the installed font families, each with an icon for its kind and, by its
// display style, its name in its own face and/or a sample text in it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/gdi/font.h"
#include "platform/gdi/picture.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

// Display styles: what an item shows.
enum : int32_t {
  kFontPreviewNameInFace = 0,
  kFontPreviewName = 1,
  kFontPreviewNameThenSample = 2,
  kFontPreviewSampleThenName = 3,
  kFontPreviewSample = 4,
};

class CFontPreviewCombo : public plat::ComboBox {
public:
  CFontPreviewCombo();
  ~CFontPreviewCombo() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Owner-drawn with strings, whatever the style asks.
  bool Create(uint32_t style, const plat::Rect& rect, plat::Wnd* parent, uint32_t id);
  // Lists every family IncludeFont accepts and selects the first.
  void FillFontList();
  void SetFontHeight(int32_t height, bool refill);
  void SetDisplayStyle(int32_t style, bool refill);
  int32_t GetFontHeight() const { return fontHeight; }
  int32_t GetDisplayStyle() const { return displayStyle; }
  void DeleteFonts() { fonts.clear(); }
  virtual bool IncludeFont(const plat::FontFamilyInfo& family) { (void)family; return true; }

  void MeasureItem(plat::MEASUREITEMSTRUCT* mis) override;
  void DrawItem(plat::DRAWITEMSTRUCT* dis) override;

  std::string sampleText = "abcdeABCDE";
  plat::ColorRef sampleColor;
  std::array<std::unique_ptr<plat::Picture>, 3> typeImages;  // TrueType, device, the third kind
  std::map<std::string, std::unique_ptr<plat::Font>> fonts;
  int32_t displayStyle = kFontPreviewNameThenSample;
  int32_t fontHeight = 16;
  int32_t maxNameWidth = 0;
  int32_t maxSampleWidth = 0;

private:
  plat::LRESULT OnReflectedCommand(plat::WPARAM wParam, plat::LPARAM lParam);
  // The face's font, or null when the face is not installed.
  std::unique_ptr<plat::Font> MakeFaceFont(const std::string& face) const;
  void LoadTypeImages();
};

// Saves the selected face name (empty without a selection); loads by selecting the first face
// the name begins, or the first family.
void DDX_FontPreviewCombo(plat::DataExchange* dx, uint32_t id, std::string& face);
