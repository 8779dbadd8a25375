/*
 * Keeps hinting commands as plain parameter lists, so that node, stem and zone edits can renumber
 * them. LoadCommands decodes a glyph's block, and CreateCommand gives each type its layout, with
 * the point numbers first. The renumbering methods rely on that layout and touch only the leading
 * pointCount values, while stems and zones have their own remapping. SaveCommands encodes the list
 * again. The interpreter owns its commands, and loading appends to those already held.
 */
#include "engine/glyph/hint_commands.h"

#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"
#include "foundation/errors.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <memory>

namespace {

// Point numbers read from a block may be anything: they wrap rather than overflow.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// What an entry cut short holds where its bytes end: points 0, stem and rounding -1.
void SetShortEntryDefaults(TTH_COMMAND& c) {
  std::fill(std::begin(c.params), std::end(c.params), 0);
  switch (c.type) {
    case TTH_SINGLELINKH:
    case TTH_SINGLELINKV:
      c.params[2] = c.params[3] = -1;
      break;
    case TTH_DOUBLELINKH:
    case TTH_DOUBLELINKV:
      c.params[2] = -1;
      break;
    case TTH_ALIGNH:
    case TTH_ALIGNV:
      c.params[1] = -1;
      break;
    case TTH_INTERPOLATEH:
    case TTH_INTERPOLATEV:
      c.params[3] = -1;
      break;
    default:
      break;
  }
}

}  // namespace

void TTH_EMPTY_COMMAND::ShiftPoints(int32_t n) {
  for (int32_t i = 0; i < pointCount; ++i) params[i] = Add(params[i], n);
}

// With start 5 and n 2, point 4 stays and point 5 becomes 7.
void TTH_EMPTY_COMMAND::InsertPoints(int32_t start, int32_t n) {
  for (int32_t i = 0; i < pointCount; ++i)
    if (params[i] >= start) params[i] = Add(params[i], n);
}

int32_t TTH_EMPTY_COMMAND::RemovePoints(int32_t start, int32_t n) {
  // The end is computed in 64 bits, so a large start plus n cannot overflow. With start 5 and n 2
  // the end is 7: point 6 makes the command fail, and point 9 becomes 7.
  int64_t end = int64_t{start} + n;
  for (int32_t i = 0; i < pointCount; ++i) {
    if (params[i] >= start && params[i] < end) return 1;
    if (params[i] >= end) params[i] = Add(params[i], -n);
  }
  return 0;
}

int32_t TTH_EMPTY_COMMAND::RemapPoints(const int32_t* table, int32_t tableSize) {
  for (int32_t i = 0; i < pointCount; ++i) {
    int32_t p = params[i];
    if (!table || p < 0 || p >= tableSize || table[p] < 0) return 1;
    params[i] = table[p];
  }
  return 0;
}

int32_t TTH_EMPTY_COMMAND::HasPoint(int32_t p) const {
  for (int32_t i = 0; i < pointCount; ++i)
    if (params[i] == p) return 1;
  return 0;
}

void TTH_EMPTY_COMMAND::RemapStem(const int32_t* hTable, int32_t hSize, const int32_t* vTable, int32_t vSize) {
  if (stemParam < 0 || stemParam >= kMaxParams) return;
  const int32_t* table;
  int32_t size;
  if (type == TTH_SINGLELINKH || type == TTH_DOUBLELINKH) {
    table = vTable, size = vSize;
  } else if (type == TTH_SINGLELINKV || type == TTH_DOUBLELINKV) {
    table = hTable, size = hSize;
  } else {
    return;
  }
  int32_t& stem = params[stemParam];
  if (stem < 0) return;
  // A lost stem becomes -2, which keeps it apart from the -1 of a link that had no stem number.
  // With the table {0, -1, 1}, stem 2 becomes 1, while stems 1 and 5 become -2.
  stem = table && stem < size && table[stem] != -1 ? table[stem] : -2;
}

void TTH_EMPTY_COMMAND::RemapZone(const int32_t* topTable, int32_t topSize, const int32_t* bottomTable,
                                  int32_t bottomSize) {
  const int32_t* table;
  int32_t size;
  if (type == TTH_ALIGNTOP) {
    table = topTable, size = topSize;
  } else if (type == TTH_ALIGNBOTTOM) {
    table = bottomTable, size = bottomSize;
  } else {
    return;
  }
  const int32_t zone = params[1];
  const int32_t entry = table && zone >= 0 && zone < size ? table[zone] : -1;
  if (entry < 0) {
    // The type can change in place because both kinds of alignment have two parameters, the first
    // a point, so paramCount and pointCount still hold.
    type = TTH_ALIGNV;
    params[1] = 0;
  } else {
    params[1] = entry;
  }
}

TTH_BASIC_INTERPRETER::TTH_BASIC_INTERPRETER() = default;

TTH_BASIC_INTERPRETER::~TTH_BASIC_INTERPRETER() {
  // The array holds plain pointers, so the commands are deleted before it is cleared.
  DeleteCommands();
  commands.Clear();
}

TTH_COMMAND* TTH_BASIC_INTERPRETER::CreateCommand(int32_t type) {
  // count is how many parameters are stored, points how many of them lead as point numbers, and
  // stem the index of the stem number. SaveCommands writes at most four parameters, so a type with
  // more would lose the rest.
  int32_t count, points, stem = -1;
  switch (type) {
    case TTH_ALIGNTOP:
    case TTH_ALIGNBOTTOM:
    case TTH_ALIGNH:
    case TTH_ALIGNV:
      count = 2, points = 1;
      break;
    case TTH_SINGLELINKH:
    case TTH_SINGLELINKV:
      count = 4, points = 2, stem = 2;
      break;
    case TTH_DOUBLELINKH:
    case TTH_DOUBLELINKV:
      count = 3, points = 2, stem = 2;
      break;
    case TTH_INTERPOLATEH:
    case TTH_INTERPOLATEV:
      count = 4, points = 3;
      break;
    case TTH_MIDDLEDELTAH:
    case TTH_MIDDLEDELTAV:
    case TTH_FINALDELTAH:
    case TTH_FINALDELTAV:
      count = 4, points = 1;
      break;
    default:
      return nullptr;
  }
  auto* c = new TTH_EMPTY_COMMAND;
  c->Init(static_cast<uint16_t>(type), count);
  c->pointCount = points;
  c->stemParam = stem;
  return c;
}

void TTH_BASIC_INTERPRETER::AppendCommand(TTH_COMMAND* command) {
  // The guard deletes the command if Append throws, and lets go once the array holds it.
  std::unique_ptr<TTH_COMMAND> owned(command);
  commands.Append(&command, 1);
  owned.release();
}

void TTH_BASIC_INTERPRETER::LoadCommands(const uint8_t* data, int32_t length, int32_t pointShift) {
  if (!data || length <= 0) return;
  CODEDBUFFER in;
  in.Attach(const_cast<uint8_t*>(data), length);  // read only
  int32_t n = in.GetNumber();
  // Every entry takes at least its type byte, so a count past the block's end reads nothing.
  for (int32_t k = 0; k < n && in.Remaining() > 0; ++k) {
    std::unique_ptr<TTH_COMMAND> c(CreateCommand(in.GetByte()));
    if (!c) continue;
    SetShortEntryDefaults(*c);
    for (int32_t i = 0; i < c->paramCount && i < TTH_COMMAND::kMaxParams; ++i) {
      // A byte below 32 is the type of the next entry, not the start of a number, so this entry
      // ends here and the byte stays unread for the next round. Remaining() is tested first so
      // that nothing is read past the block's end.
      if (in.Remaining() == 0 || in.Start()[in.Size()] < 32) {
        if (c->type == TTH_INTERPOLATEH || c->type == TTH_INTERPOLATEV) c->params[i] = -1;
        break;
      }
      c->params[i] = in.GetNumber();
    }
    // The shift comes after the defaults, so a point missing from a short entry ends up as
    // pointShift rather than 0.
    c->ShiftPoints(pointShift);
    AppendCommand(c.release());
  }
  if (!in.ReadPastEnd()) {
    in.GetNumber();
    if (!in.ReadPastEnd()) {
      in.GetNumber();
      in.GetNumber();
      originX = originY = 0;
    }
  }
  in.Reset();
}

void TTH_BASIC_INTERPRETER::LoadGlyphCommands(const GLYPH* glyph) {
  if (!glyph) return;
  // LoadCommands only appends, so the old commands have to go first.
  DeleteCommands();
  LoadCommands(glyph->hintCommands, glyph->hintCommandsLength, 0);
}

uint8_t* TTH_BASIC_INTERPRETER::SaveCommands(int32_t* length) const {
  std::vector<uint8_t> saved;
  const int32_t n = SaveCommands(saved);
  *length = 0;
  if (n == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
  // The length is already 0 at this point, so a caller that catches the exception is not left with
  // an old value.
  if (!block) throw EngineException(ErrCode::kMemFullError, "hinting commands");
  std::memcpy(block, saved.data(), static_cast<size_t>(n));
  *length = n;
  return block;
}

int32_t TTH_BASIC_INTERPRETER::SaveCommands(std::vector<uint8_t>& block) const {
  const int32_t count = Count();
  if (count == 0) {
    block.clear();
    return 0;
  }
  // No command has more than four parameters: a type byte and four 5-byte numbers.
  block.resize(21 * static_cast<size_t>(count) + 64);
  // EncodeNumberAt is given no limit, so the room reserved above must cover the worst case. Three
  // commands get 21 * 3 + 64 = 127 bytes, where the 64 covers the count and the three closing
  // numbers at up to 5 bytes each.
  uint8_t* p = CODEDBUFFER::EncodeNumberAt(block.data(), count);
  for (int32_t k = 0; k < count; ++k) {
    const TTH_COMMAND* c = Command(k);
    *p++ = static_cast<uint8_t>(c->type & 0xFF);
    for (int32_t i = 0; i < c->paramCount && i < 4; ++i) p = CODEDBUFFER::EncodeNumberAt(p, c->params[i]);
  }
  p = CODEDBUFFER::EncodeNumberAt(p, 0);
  p = CODEDBUFFER::EncodeNumberAt(p, originX);
  p = CODEDBUFFER::EncodeNumberAt(p, originY);
  // Trims the buffer from the reserved size to the bytes actually written.
  block.resize(static_cast<size_t>(p - block.data()));
  return static_cast<int32_t>(block.size());
}

int32_t TTH_BASIC_INTERPRETER::DeleteCommands() {
  int32_t n = Count();
  // Each command is deleted while its pointer is still in the array; the pointers are removed
  // afterwards.
  for (int32_t k = 0; k < n; ++k) delete commands.Data()[k];
  commands.RemoveRange(0, n, 0);
  return n;
}
