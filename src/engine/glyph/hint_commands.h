// A glyph's visual hinting commands as the engine keeps them: each command names outline
// points by number (the nodes in order, then the two phantom points node count and node
// count + 1) together with zone, stem, rounding and delta parameters. The glyph stores the
// list as one number-coded block; node edits load it into a TTH_BASIC_INTERPRETER,
// renumber the points and save it back. The hinting library derives its interpreter and
// its concrete command classes from these.
//
// Block form: count; per command its type byte (always below 32) and its parameters as
// numbers; then 0 and the two origin values. An empty list has no block.
#pragma once

#include "engine/core/grow_array.h"

#include <cstdint>
#include <vector>

class GLYPH;
class TTH_BASIC_INTERPRETER;

// Type codes that name a command class.
enum : uint16_t {
  TTH_ALIGNTOP = 1,
  TTH_ALIGNBOTTOM = 2,
  TTH_SINGLELINKH = 3,
  TTH_SINGLELINKV = 4,
  TTH_DOUBLELINKH = 5,
  TTH_DOUBLELINKV = 6,
  TTH_ALIGNH = 7,
  TTH_ALIGNV = 8,
  TTH_INTERPOLATEH = 13,
  TTH_INTERPOLATEV = 14,
  TTH_MIDDLEDELTAH = 20,
  TTH_MIDDLEDELTAV = 21,
  TTH_FINALDELTAH = 22,
  TTH_FINALDELTAV = 23,
};

class TTH_COMMAND {
public:
  static constexpr int32_t kMaxParams = 6;

  TTH_COMMAND() = default;
  virtual ~TTH_COMMAND() = default;
  TTH_COMMAND(const TTH_COMMAND&) = delete;
  TTH_COMMAND& operator=(const TTH_COMMAND&) = delete;

  virtual void Init(uint16_t commandType, int32_t count) {
    type = commandType;
    paramCount = count;
  }
  virtual void Apply(TTH_BASIC_INTERPRETER& interpreter) = 0;
  virtual void Prepare(TTH_BASIC_INTERPRETER&) {}
  virtual int32_t UsesPoint(int32_t) const { return 0; }
  virtual int32_t MovesPoint(int32_t) const { return 0; }
  virtual int32_t IsHorizontal() const = 0;
  virtual int32_t IsVertical() const = 0;
  // Adds n to every point parameter.
  virtual void ShiftPoints(int32_t n) = 0;
  // Point parameters at or above start grow by n.
  virtual void InsertPoints(int32_t start, int32_t n) = 0;
  // 1 as soon as a point parameter lies in start .. start + n - 1 (those before it may be
  // renumbered already); otherwise those at or beyond start + n drop by n and 0.
  virtual int32_t RemovePoints(int32_t start, int32_t n) = 0;
  // Each point parameter p becomes table[p]; 1 as soon as an entry is negative or p lies
  // outside the table (that parameter and the later ones unchanged), else 0.
  virtual int32_t RemapPoints(const int32_t* table, int32_t tableSize) = 0;
  // 1 when a point parameter equals p.
  virtual int32_t HasPoint(int32_t p) const = 0;

  uint16_t type = 0;
  int32_t paramCount = 0;
  // Only the first paramCount are stored; the rest are working slots.
  int32_t params[kMaxParams] = {};
};

// The command as the engine holds it: parameters without behaviour.
class TTH_EMPTY_COMMAND : public TTH_COMMAND {
public:
  void Apply(TTH_BASIC_INTERPRETER&) override {}
  int32_t IsHorizontal() const override { return 0; }
  int32_t IsVertical() const override { return 0; }
  void ShiftPoints(int32_t n) override;
  void InsertPoints(int32_t start, int32_t n) override;
  int32_t RemovePoints(int32_t start, int32_t n) override;
  int32_t RemapPoints(const int32_t* table, int32_t tableSize) override;
  int32_t HasPoint(int32_t p) const override;
  // After the font's stems were edited: each table maps old stem numbers to new ones (-1:
  // deleted). Links of x use the vertical stems, links of y the horizontal ones. A stem that
  // is gone (no table, entry -1, or a number past the table) becomes -2; a negative stem
  // number stays.
  void RemapStem(const int32_t* hTable, int32_t hSize, const int32_t* vTable, int32_t vSize);
  // After the font's zones were edited: an alignment to a zone that is gone becomes a plain
  // ALIGNV rounded to the grid.
  void RemapZone(const int32_t* topTable, int32_t topSize, const int32_t* bottomTable, int32_t bottomSize);

  // How many leading parameters are point numbers.
  int32_t pointCount = 0;
  // The parameter that holds a stem number, or -1.
  int32_t stemParam = -1;
};

class TTH_BASIC_INTERPRETER {
public:
  TTH_BASIC_INTERPRETER();
  virtual ~TTH_BASIC_INTERPRETER();
  TTH_BASIC_INTERPRETER(const TTH_BASIC_INTERPRETER&) = delete;
  TTH_BASIC_INTERPRETER& operator=(const TTH_BASIC_INTERPRETER&) = delete;

  // A new command for a type code that names a class, else null.
  virtual TTH_COMMAND* CreateCommand(int32_t type);

  // Appends the commands of a block, every point number raised by pointShift. A null block
  // adds nothing; reading stops at the block's end whatever its count says. Entries of
  // unknown types make no command; an entry cut short keeps the parameters it has, the
  // others reading as point 0 and stem and rounding -1 (an interpolation gets -1 where it
  // stopped).
  void LoadCommands(const uint8_t* data, int32_t length, int32_t pointShift);
  // The glyph's list in place of the commands held; nothing for null.
  void LoadGlyphCommands(const GLYPH* glyph);
  // A new block (the caller frees it with std::free) and its length; null and 0 for an
  // empty list.
  uint8_t* SaveCommands(int32_t* length) const;
  // The same bytes in the caller's buffer, which keeps its room between calls; the length,
  // 0 (and an empty buffer) for an empty list.
  int32_t SaveCommands(std::vector<uint8_t>& block) const;
  // Deletes every command; returns how many there were.
  int32_t DeleteCommands();

  int32_t Count() const { return commands.Count(); }
  TTH_COMMAND* Command(int32_t i) const { return commands.Data()[i]; }
  // Takes ownership of a command.
  void AppendCommand(TTH_COMMAND* command);

  GROWARRAY<TTH_COMMAND*> commands{1, 1};
  int16_t originX = 0;
  int16_t originY = 0;
};
