// Writes an outline font as a KGX file (see kgx_format.h).
//
//   KGX_WRITER writer(path);
//   writer.flags = 4;        // the full font information, no encoding block
//   writer.fontState = 0;
//   if (!writer.WriteFont(&font, nullptr)) ...   // the old file at path is untouched
//
// A writer built on a path assembles the file in memory and replaces the file at the path
// in one step when WriteFont succeeds: a failure part way leaves the old file (or none) and
// no temporary beside it. A writer built on a byte file writes straight into it.
#pragma once

#include "engine/core/coded_buffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FONT;
class GLYPH;
class TTF_FILE;

class KGX_WRITER {
public:
  static constexpr int32_t kBufferSize = 30000;

  explicit KGX_WRITER(const std::string& path);
  // The caller's file, which the writer neither closes nor deletes.
  explicit KGX_WRITER(TTF_FILE* file);
  ~KGX_WRITER();
  KGX_WRITER(const KGX_WRITER&) = delete;
  KGX_WRITER& operator=(const KGX_WRITER&) = delete;

  bool Ok() const;
  bool Close();

  bool WriteHeader();
  // The short head up to 65535 bytes of payload, else the long one.
  bool WriteKey(uint16_t key, int32_t length);
  bool WriteRaw(const void* data, int32_t n);
  bool WriteRecord(uint16_t key, const void* data, int32_t n);
  bool WriteShort(uint16_t key, uint16_t value);
  // A null text writes an empty record.
  bool WriteString(uint16_t key, const char* text);

  // The same codings gathered for one glyph group, then written in one piece.
  void StageReset();
  bool StageKey(uint16_t key, int32_t length);
  bool StageRaw(const void* data, int32_t n);
  bool StageRecord(uint16_t key, const void* data, int32_t n);
  bool StageShort(uint16_t key, uint16_t value);
  bool StageString(uint16_t key, const char* text);
  bool StageFlush();

  // The whole file; false at the first step that fails, and for a null font.
  bool WriteFont(FONT* font, FONT* second);
  bool WriteGlyph(GLYPH* glyph, bool ofSecond);
  bool WriteGlyphExtras(GLYPH* glyph);
  bool WriteEncoding(FONT* font, bool second);
  bool WriteFontInfo(FONT* font);
  bool WriteDesign(FONT* font);
  // Every glyph's kerning pairs as a block (WriteFont leaves it out).
  bool WriteKerning(FONT* font);

  // Set by the writer when the file took fewer bytes than it was given.
  int32_t error = 0;
  // 1: glyphs as coded records; 0: the raw staged group.
  int32_t codedGlyphs = 1;
  // Bit 0 the encoding blocks, bit 2 the full font information.
  uint16_t flags = 7;
  // Tag 4 of the encoding stamp.
  int32_t fontState = -1;
  // Tag 3 of the file's values.
  int32_t programValue = 0;

private:
  // The codings above, into the staging area or the file.
  bool Put(bool staged, const void* data, int32_t n);
  bool PutKey(bool staged, uint16_t key, int32_t length);
  bool PutRecord(bool staged, uint16_t key, const void* data, int32_t n);
  bool PutShort(bool staged, uint16_t key, uint16_t value);
  // The coded buffer as a record; the buffer is rewound for the next.
  bool WriteCoded(uint16_t key);
  CODEDBUFFER& Rewound();
  // Replaces the file at the path by the bytes gathered.
  bool Commit();

  std::string path_;
  std::unique_ptr<TTF_FILE> owned_;
  TTF_FILE* file_ = nullptr;
  CODEDBUFFER coded_;
  std::vector<uint8_t> staged_;
};
