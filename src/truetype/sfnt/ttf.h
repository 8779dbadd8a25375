// One sfnt font: the offset table, the table directory and one table object per record.
// Reads a font table by table in a fixed order (some tables fill objects that others make),
// writes it back with a new directory, 4-byte alignment, checksums and the head adjustment.
#pragma once

#include "truetype/sfnt/tt_object.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class cmapTABLE;
class glyfTABLE;
class kernTABLE;
class nameTABLE;
class OS2TABLE;
class postTABLE;
class TTGLYPH;
class headTABLE;
class hheaTABLE;
class hmtxTABLE;
class locaTABLE;
class maxpTABLE;
class vheaTABLE;
class vmtxTABLE;

// code 1: a record or glyph done (a non-zero answer cancels); code 2: the pass begins.
using TTProgressCallback = int32_t (*)(int32_t code, intptr_t argument);

class TTF : public TTStreamed {
public:
  static constexpr int32_t kLazyOutlines = 4;

  explicit TTF(int32_t flags = kLazyOutlines);
  ~TTF() override;

  const char* GetTypeName() const override { return "type_TTF"; }
  void Update() override { Reset(); }
  // A new font with the default tables; the tables it held go first.
  void Reset();

  int32_t ReadDirectory(TTF_FILE* file);
  int32_t ReadInfo(TTF_FILE* file);
  int32_t ReadBitmapInfo(TTF_FILE* file);
  // Whether the read file holds a font this library takes; error 4 when not.
  int32_t CheckFont();
  // A table that fails keeps its error and stays unloaded, not read again until a write; the
  // font takes the first error.
  void LoadTableAt(int32_t position);
  void LoadTable(int32_t index);
  // The tables whose last read failed, in directory order, with their errors.
  std::vector<std::pair<TTTAG, int32_t>> FailedTables() const;

  TTF_TABLE* GetTable(int32_t index) const;
  cmapTABLE* GetCmap() const;
  glyfTABLE* GetGlyf() const;
  kernTABLE* GetKern() const;
  nameTABLE* GetName() const;
  OS2TABLE* GetOS2() const;
  postTABLE* GetPost() const;
  headTABLE* GetHead() const;
  hheaTABLE* GetHhea() const;
  hmtxTABLE* GetHmtx() const;
  locaTABLE* GetLoca() const;
  maxpTABLE* GetMaxp() const;
  vheaTABLE* GetVerticalHeader() const;
  vmtxTABLE* GetVmtx() const;
  uint16_t GetNumGlyphs() const;

  // The object for a tag: its class for a classed known tag, else a raw table.
  static TTF_TABLE* CreateTable(const TTTAG& tag, TTF* owner, uint32_t length, uint32_t checksum,
                                uint32_t offset);
  // Makes a table for a tag the font does not hold yet, set to its defaults; null when the
  // font holds one already.
  TTF_TABLE* NewTable(const TTTAG& tag);
  void RemoveTable(int32_t index);
  void DeleteGlyphs(int32_t first, int32_t end);
  TTGLYPH* AddGlyph(const std::string& name, int32_t kind, int16_t xMin, int16_t yMin, int16_t xMax,
                    int16_t yMax);
  // Appends a suffix to the family, full and PostScript names (the full name keeps the
  // family's words in front), removes records without text; the number of records left,
  // 0 when the family ends with a '-' suffix already.
  int32_t AddNameSuffix(const std::string& suffix);
  // Copies the embedded outline-editor font of a font file to path, through a temporary
  // file beside it renamed on success; false when there is none or the copy failed.
  bool ExtractEmbeddedFile(TTF_FILE* file, const std::string& path);

  int32_t winMetricsMargin = 0;
  int32_t bboxMargin = 0;
  TTProgressCallback progress = nullptr;
  uint32_t fontOffset = 0;
  int32_t flags = kLazyOutlines;
  uint16_t cmapAlignment = 4;
  uint32_t sfntVersion = 0x00010000;
  uint16_t numTables = 0;
  uint16_t searchRange = 0;
  uint16_t entrySelector = 0;
  uint16_t rangeShift = 0;
  int32_t slots[kKnownTagCount] = {};

protected:
  int32_t DoRead() override;
  int32_t DoWrite() override;

private:
  int32_t ReadWithOrder(TTF_FILE* file, const int32_t* order, int32_t count);
  // Loads every table of the directory not loaded yet, in the load order.
  int32_t LoadRemainingTables();
  void ClearTables();
  int32_t AppendTable(TTF_TABLE* table, int32_t knownIndex);

  // The directory was read but not every table: writing loads the rest first, or the font
  // would go out with those tables empty.
  bool tablesUnread_ = false;
};
