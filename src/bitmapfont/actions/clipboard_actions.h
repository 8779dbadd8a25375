// Copy and paste of glyphs between fonts through the clipboard: the copied glyphs as a private
// glyph stream ("Pixwright Glyphs Stream"), with the first glyph's picture for other programs.
// Paste adds the glyphs as new ones or pastes them into the glyphs with the same Unicode value
// or name, whole or as outlines only.
//
// Glyph stream: int32 count, then per glyph its information, 16 bytes of box and widths, the
// bitmap as an image record, an outline flag byte and the outline.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmapfont/actions/picture_import.h"
#include "foundation/lhandlestream.h"

inline constexpr char kGlyphsStreamFormat[] = "Pixwright Glyphs Stream";
inline constexpr char kPixMapDataFormat[] = "CPixMap Data";
inline constexpr char kRelativeOffsetFormat[] = "Pixwright Relative Offset";

class CClipboardExportAction : public CFontTransformAction {
public:
  CClipboardExportAction(int32_t kind, CBmpFont* font);
  bool ShowsProgress() override { return false; }
  bool RepeatsGlyphs() override { return true; }
  // The selected glyphs.
  bool AskTarget() override;
  void Begin() override;
  bool TransformGlyph(bool done) override;
  // Puts what was gathered on the clipboard; nothing when it cannot be emptied.
  void End() override;
  bool HasHooks() override { return false; }

private:
  LHandleStream glyphs_;
  LHandleStream picture_;
  bool pictureTaken_ = false;
  std::vector<uint8_t> dib_;
  int32_t pictureX_ = 0;
  int32_t pictureY_ = 0;
};

// Every pasted glyph becomes a new glyph (renamed when its name or value is taken).
class CClipboardImport : public CImportAction {
public:
  CClipboardImport(int32_t kind, CBmpFont* font);
  bool ShowsProgress() override { return false; }
  // Takes a copy of the clipboard's glyph stream; false without one.
  bool Prepare() override;
  CGlyph* NextImportedGlyph() override;

private:
  LHandleStream stream_;
};

// Pasted glyphs replace the glyphs with the same value or name; the rest are added.
class CPasteGlyphs : public CClipboardImport {
public:
  CPasteGlyphs(int32_t kind, CBmpFont* font, int32_t value) : CClipboardImport(kind, font), value_(value) {}
  bool KeepAllAsNew() override { return false; }

private:
  [[maybe_unused]] int32_t value_;  // kept, not read
};

// Pasted outlines become new glyphs without bitmaps.
class CClipboardImportOutlines : public CClipboardImport {
public:
  CClipboardImportOutlines(int32_t kind, CBmpFont* font) : CClipboardImport(kind, font) {}
  bool OutlinesOnly() override { return true; }
  bool ClearTargetFirst() override { return true; }
};

// Pasted outlines replace the outlines of the matching glyphs, whose bitmaps stay.
class CPasteOutlines : public CClipboardImport {
public:
  CPasteOutlines(int32_t kind, CBmpFont* font, int32_t value) : CClipboardImport(kind, font), value_(value) {}
  bool OutlinesOnly() override { return true; }
  bool KeepAllAsNew() override { return false; }

private:
  [[maybe_unused]] int32_t value_;  // kept, not read
};
