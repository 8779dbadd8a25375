// Reads a KGX file (see kgx_format.h) back into an outline font, and scans one for its font
// name, glyph count, zones or stems without building a font.
//
//   KGX_READER reader(path);
//   std::unique_ptr<FONT> font;
//   if (!reader.ReadFont(font, nullptr, 0)) ...  // font holds what was read so far
//
// Every length, count and index in the file is checked against what the file holds before
// anything is allocated or indexed; a malformed or truncated file ends the read with false.
// Only fonts of one master are read.
#pragma once

#include "engine/core/coded_buffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CONTOUR;
class FONT;
template <typename Unit>
class GROWARRAY;
class GLYPH;
class TTF_FILE;

class KGX_READER {
public:
  // ReadFont flags: a design block fails the read.
  static constexpr int32_t kNoDesign = 8;

  explicit KGX_READER(const std::string& path);
  // The caller's file, which the reader neither closes nor deletes.
  explicit KGX_READER(TTF_FILE* file);
  ~KGX_READER();
  KGX_READER(const KGX_READER&) = delete;
  KGX_READER& operator=(const KGX_READER&) = delete;

  bool Ok() const;
  bool Close();

  // Checks the header and moves to the first record.
  bool ReadHeader();
  // The next head; a payload that would reach past the end of the file fails it.
  bool ReadKey(uint16_t* key, int32_t* length);
  bool Skip(int32_t length);
  bool ReadRaw(void* destination, int32_t n);
  // A text of n bytes without its trailing control characters; empty gives none.
  bool ReadString(char** out, int32_t n);
  // Reads past records up to and including the first with the key, giving its length.
  bool FindKey(uint16_t key, int32_t* length);

  // Scans, each from the header on.
  bool CountGlyphs(int32_t* count);
  // The last font name of the file in the buffer (at most size - 1 characters).
  bool GetFontName(char* buffer, int32_t size);
  bool ReadTrueTypeZones(FONT* font);
  bool ReadTrueTypeHints(FONT* font);

  // A null font is created with the code-page encoding; the second font (created when the
  // file has one and second is given) takes the second encoding and glyphs.
  bool ReadFont(std::unique_ptr<FONT>& font, std::unique_ptr<FONT>* second, int32_t flags);
  // A file of the editor's older form ("\xFFQZR" header, glyphs identified by code). Its
  // outlines, shared fragments and all, may take 65,536 points and 16 more for every byte of the
  // file (OldPointAllowance): a 5-byte reference stands for a whole fragment.
  bool ReadOldFont(std::unique_ptr<FONT>& font);
  static int64_t OldPointAllowance(int64_t fileBytes);

  int32_t error = 0;
  int32_t pictureMode = 0;  // 1: glyph pictures are stored inverted
  int32_t metricsRead = 0;
  int32_t fontState = -1;
  int32_t zonesRead = 0;
  uint32_t oldHeaderValue = 0;  // kept from an older-form header, unread
  int64_t oldPoints = 0;        // points of outlines the last older-form read took

private:
  bool ReadFontInfo(FONT* font);
  bool ReadDesign(FONT* font);
  bool ReadEncoding(FONT* font);
  bool ReadKerning(FONT* font);
  bool ReadStagedGlyph(std::unique_ptr<GLYPH>& glyph);
  // A record of the glyph read last.
  bool ReadGlyphRecord(uint16_t key, int32_t length, GLYPH* glyph);
  void CompleteFont(FONT* font);
  // From glyph first on, drops every component that names no glyph of the font or leads back
  // to its own glyph (itself, or round a cycle of composites).
  static void DropUnusableComponents(GROWARRAY<GLYPH*>& glyphs, int32_t first);
  // The payload in the coded buffer, which reads it.
  CODEDBUFFER& ReadCoded(int32_t length, bool* ok);
  // Fails the read with the format's code.
  bool Refuse();
  // The header of either form; the older one keeps its value.
  bool ReadHeaderOf(bool older);

  // The older form (kgx_reader_old.cpp).
  struct OLDTABLES;
  bool ReadOldGlyph(std::unique_ptr<GLYPH>& glyph);
  // Appends count 5-byte point records; a fragment's own points may name no fragment.
  bool ReadOldPoints(CONTOUR* contour, const uint8_t* data, int32_t count, int16_t dx, int16_t dy,
                     bool inFragment);
  bool ReadFragments();
  bool ReadOldPrivate(FONT* font);
  void CompleteOldFont(FONT* font, int32_t firstGlyph);

  std::string path_;
  std::unique_ptr<TTF_FILE> owned_;
  TTF_FILE* file_ = nullptr;
  int64_t fileLength_ = 0;
  std::vector<uint8_t> payload_;
  CODEDBUFFER coded_;
  std::unique_ptr<OLDTABLES> old_;  // only while an older-form file is read
};
