/*
 * Writes and reads one record of font values through a coded buffer. Save and Load walk the same
 * fields in the same order, and nothing in the stored form names a field, so a change to one must
 * be mirrored in the other.
 */
#include "engine/glyph/sfnt_info.h"

#include "engine/core/coded_buffer.h"

int32_t SFNTINFO::Save(CODEDBUFFER& buffer) const {
  buffer.PutNumber(value);
  for (uint16_t v : values) buffer.PutNumber(v);
  buffer.PutRaw(block16, sizeof block16);
  buffer.PutRaw(block8, sizeof block8);
  buffer.PutRaw(block6, sizeof block6);
  for (uint8_t b : bytes) buffer.PutByte(b);
  return buffer.Overflowed() ? 0 : 1;
}

int32_t SFNTINFO::Load(CODEDBUFFER& buffer) {
  value = buffer.GetNumber();
  for (uint16_t& v : values) v = static_cast<uint16_t>(buffer.GetNumber());
  buffer.GetRaw(block16, sizeof block16);
  buffer.GetRaw(block8, sizeof block8);
  buffer.GetRaw(block6, sizeof block6);
  for (uint8_t& b : bytes) b = buffer.GetByte();
  return buffer.ReadPastEnd() ? 0 : 1;
}
