// A glyph's list of keyed 1-bit bitmaps, each with four 16-bit values; the engine attaches no
// further meaning to them.
#pragma once

#include "engine/core/grow_array.h"

#include <cstdint>

class CODEDBUFFER;
class IMAGE;

struct IMAGEPIECE {
  int16_t pieceKey;  // -1: a free item
  int16_t pieceA;
  int16_t pieceB;
  IMAGE* pieceImage;  // owned; null in a free item
  int16_t pieceC;
  int16_t pieceD;
};

class IMAGEPIECES {
public:
  IMAGEPIECES();
  ~IMAGEPIECES();
  IMAGEPIECES(const IMAGEPIECES&) = delete;
  IMAGEPIECES& operator=(const IMAGEPIECES&) = delete;

  // Deletes every bitmap and frees the storage.
  void Clear();
  int32_t Find(int32_t key) const;
  // A copy of the other with separate bitmaps.
  void Assign(const IMAGEPIECES* other);
  // Appends an item that takes ownership of the image (which may be null).
  int32_t Add(int16_t key, int16_t a, int16_t b, int16_t c, int16_t d, IMAGE* image);

  int32_t Count() const { return items.Count(); }
  const IMAGEPIECE& At(int32_t i) const { return items.Data()[i]; }

  void Save(CODEDBUFFER& buffer) const;
  // False, with the list empty, when the stored form is malformed.
  bool Load(CODEDBUFFER& buffer);

  GROWARRAY<IMAGEPIECE> items;
};
