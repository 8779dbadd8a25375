// Lists of font names to choose from. CKorvaneFontListSource lists the fonts open in the
// outline editor, read over the link; it reports nothing, and an editor that cannot be
// reached leaves it empty.
#pragma once

#include <cstdint>

#include "foundation/lvariablearray.h"

class CFontListSource {
public:
  virtual ~CFontListSource() = default;
  virtual int32_t Reload() { return 0; }
  virtual int32_t Fill() = 0;
  virtual int32_t GetCount() = 0;
  // Null outside the list.
  virtual const char* GetFontName(int32_t position) = 0;
  // The font behind a position, -1 outside the list.
  virtual int32_t GetFontIndex(int32_t position, int32_t style) = 0;
};

class CKorvaneFontListSource : public CFontListSource {
public:
  // Fills the list at once.
  CKorvaneFontListSource();
  ~CKorvaneFontListSource() override;
  CKorvaneFontListSource(const CKorvaneFontListSource&) = delete;
  CKorvaneFontListSource& operator=(const CKorvaneFontListSource&) = delete;

  int32_t Reload() override;
  // Asks the editor for its fonts' names: FACE_NAME, else FONT_NAME, FAMILY_NAME, MENU_NAME;
  // a font without any is "Untitled n", n counting such fonts from 1.
  int32_t Fill() override;
  int32_t GetCount() override;
  const char* GetFontName(int32_t position) override;
  // The editor's font index is the position.
  int32_t GetFontIndex(int32_t position, int32_t style) override;

private:
  LVariableArray names_;  // zero-terminated names in the editor's font order
};
