// An sfnt font kept as its table directory: tables are read from an input file, found, taken
// out, and the rest written as a new font with a sorted directory, 4-byte alignment and a
// fresh checksum adjustment. Tables without a class of their own are copied byte for byte.
//
//   TTF_FILE_RAM in(bytes, size);
//   OTF_FONT font;
//   font.input = &in;
//   font.ReadDirectory();
//   font.RemoveTable(font.FindTable("EBDT"));
//   TTF_FILE_RAM out(size);           // an owned block: the writer grows it
//   font.output = &out;
//   font.Write(0);                    // out.GetData(), out.Length()
#pragma once

#include "engine/core/grow_array.h"
#include "opentype/sfnt/ot_object.h"

#include <cstdint>
#include <utility>
#include <vector>

class FONT;
class TTF_FILE;
class TTF_FILE_RAM;
class OTF_FONT;
class OT_DATA;

class OTF_TABLE : public OT_TAGOBJECT {
public:
  enum State : int32_t { kNew = 0, kParsed = 3, kRaw = 4 };

  OTF_TABLE(OT_TAG tag, OTF_FONT* owner) : OT_TAGOBJECT(tag), font(owner) {}

  // Parses the table's bytes (null: the font's input); the plain table has nothing to parse.
  virtual int32_t Read(TTF_FILE* source);
  // Writes the table at the destination's position (null: the font's output); the plain
  // table copies its bytes from the input.
  virtual int32_t Write(TTF_FILE* destination);
  // Pads the image to a multiple of 4, sums it into the checksum and writes length bytes.
  virtual int32_t WriteBuffer(TTF_FILE_RAM* buffer, TTF_FILE* destination);
  // The length as written from fields (0 for a table kept raw).
  virtual uint32_t ComputeSize() { return 0; }

  uint32_t offset = 0;  // in the input; after the font is written, in the output
  uint32_t inputOffset = 0;  // where a raw table's bytes lie in the input, whatever offset says
  uint32_t length = 0;
  uint32_t checksum = 0;
  int32_t state = kNew;
  OTF_FONT* font = nullptr;
};

class TABLE_HEAD : public OTF_TABLE {
public:
  static constexpr uint32_t kSize = 54;

  using OTF_TABLE::OTF_TABLE;
  int32_t Read(TTF_FILE* source) override;
  int32_t Write(TTF_FILE* destination) override;
  uint32_t ComputeSize() override { return length = kSize; }

  uint32_t version = 0;
  uint32_t fontRevision = 0;
  uint32_t checkSumAdjustment = 0;
  uint32_t magicNumber = 0;
  uint16_t flags = 0;
  uint16_t unitsPerEm = 0;
  int64_t created = 0;
  int64_t modified = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0;
  uint16_t lowestRecPPEM = 0;
  uint16_t fontDirectionHint = 0;
  uint16_t indexToLocFormat = 0;
  uint16_t glyphDataFormat = 0;
};

class OTF_FONT : public OT_OBJECT {
public:
  static constexpr int32_t kMaxTables = 256;

  OTF_FONT();
  ~OTF_FONT() override;

  // A new table for the tag (head parsed, everything else raw), owned by this font.
  virtual OTF_TABLE* CreateTable(OT_TAG tag);

  // Reads the directory at fontOffset of the input; returns the number of tables.
  int32_t ReadDirectory();
  int32_t FindTable(const char* tag) const;
  int32_t FindTable(uint32_t tag) const;
  OTF_TABLE* GetTable(const char* tag) const;
  // Deletes the table at the index and takes it out of the list; false when there is none.
  bool RemoveTable(int32_t index);
  // Writes the font to the output; version 'OTTO' with a "CFF " table or forceCff.
  int32_t Write(int32_t forceCff);

  using PROGRESS = int32_t (*)(int32_t event, void* argument);
  // Reads the whole font from file into font: outlines, metrics, masters and, when layout
  // is set, its layout, classes and kerning; glyphCount tells the glyphs read. 0 done, -1 a
  // failed outline reader, a positive directory failure or the TrueType import's code (3:
  // done from the tables that could be read, failedTables names the others); an
  // OT_EXCEPTION code (below -1) when a GDEF, GPOS or GSUB failed (it is left out whole, the
  // other layout tables are read all the same, and failedTables names it) or a damaged morph
  // table ended the layout part, the outlines and the layout read before it kept. flags & 0x0E skips the
  // variation tables. Built by the opentype library, which has the readers it runs.
  int32_t Import(TTF_FILE* file, FONT* font, PROGRESS progress, void* progressData, uint32_t flags);

  int32_t TableCount() const { return tables.Count(); }
  OTF_TABLE* TableAt(int32_t i) const {
    return i >= 0 && i < tables.Count() ? tables.Data()[i] : nullptr;
  }
  // Position of the tag in the order tables are laid out in; -1 for tags not listed.
  static int32_t TableOrderRank(OT_TAG tag);

  TTF_FILE* input = nullptr;
  TTF_FILE* output = nullptr;
  int32_t fontOffset = 0;
  int32_t adjustmentPosition = 0;
  GROWARRAY<OTF_TABLE*> tables{1, 1};
  OT_DATA* layout = nullptr;  // the import's, not owned
  int32_t glyphCount = 0;
  // After Import: the tables the TrueType reader could not read, with its error codes, and a
  // 'gvar' of more axes than the design holds, with -9 (the answer is 3 when there are any,
  // unless the import failed in another way), and the layout tables left out, with theirs.
  std::vector<std::pair<OT_TAG, int32_t>> failedTables;
};
