// The XML scanner: a character reader with put-back, lookahead marks and a stack of entity
// texts, and an interpreter of the XML 1.0 grammar held as a table of productions. Items of
// the table carry action codes that the scanner hands out as raw events.
#pragma once

#include "greyglyph/gg_string.h"
#include "greyglyph/xml_decoder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gg {

struct RunSet;

namespace ErrCode {
inline constexpr int32_t kEndOfInput = 1283;
inline constexpr int32_t kUnexpected = 1284;
inline constexpr int32_t kSpaceExpected = 1285;
inline constexpr int32_t kBadName = 1287;
inline constexpr int32_t kQuoteExpected = 1288;
inline constexpr int32_t kLessThanInValue = 1289;
inline constexpr int32_t kBadReference = 20490;
inline constexpr int32_t kBadHexCharRef = 20491;
inline constexpr int32_t kBadDecimalCharRef = 20492;
inline constexpr int32_t kBadAttributeReference = 20493;
inline constexpr int32_t kBadLiteral = 20494;
inline constexpr int32_t kBadPubidChar = 20495;
inline constexpr int32_t kBadComment = 20496;
inline constexpr int32_t kReservedPiTarget = 20497;
inline constexpr int32_t kBadVersionNum = 20498;
inline constexpr int32_t kBadEncName = 20499;
inline constexpr int32_t kBadVersion = 20500;
inline constexpr int32_t kBadEncoding = 20501;
inline constexpr int32_t kEndTagMismatch = 20502;
inline constexpr int32_t kTooDeep = 20503;
inline constexpr int32_t kAfterRoot = 20505;
inline constexpr int32_t kParameterEntityTwice = 8215;
inline constexpr int32_t kGeneralEntityTwice = 8216;
inline constexpr int32_t kEntityExpansion = 8217;
inline constexpr int32_t kUndeclaredEntity = 8218;
inline constexpr int32_t kExternalEntity = 8219;
}  // namespace ErrCode

struct ggXmlEntity {
  ggString16 name;
  ggString16 publicId;
  ggString16 systemId;
  ggString32 text;
  bool hasText = false;  // an external entity has none until it is loaded
};

class ggXmlScanner {
public:
  static constexpr int32_t kDocumentRow = 0;
  static constexpr int32_t kExternalEntityRow = 83;
  static constexpr int32_t kContentEntityRow = 84;
  static constexpr int32_t kParameterEntityRow = 85;
  static constexpr int32_t kMaxOpenEntities = 64;
  static constexpr int64_t kMaxExpandedChars = 1000000;

  explicit ggXmlScanner(ggXmlDecoder* decoder = nullptr);
  void SetDecoder(ggXmlDecoder* decoder) { decoder_ = decoder; }
  ggXmlDecoder* Decoder() const { return decoder_; }

  // Character side.
  int32_t ReadChar();
  bool AtEnd();
  void PutBack(int32_t n);
  void SetMark();
  void RestoreMark();
  // Refuses a text already open, too many open texts and too much expanded text in all (8217).
  void OpenEntityText(int32_t row, const ggXmlEntity& entity);
  int32_t OpenEntityCount() const { return static_cast<int32_t>(inputs_.size()); }
  // The work done since the scanner was made: grammar steps, trials and characters read one at a
  // time. It grows with the document and the entity text expanded, on any machine.
  int64_t Steps() const { return steps_; }

  // Grammar side.
  void Reset(int32_t startRow);
  int32_t Step();
  bool Try(int32_t symbol, const char* literal);

  const ggString32& NameBuffer() const { return name_; }
  ggString32& NameBuffer() { return name_; }
  const ggString32& RefNameBuffer() const { return refName_; }
  const ggString32& ValueBuffer() const { return value_; }
  ggString32& ValueBuffer() { return value_; }
  int32_t CharRefValue() const { return charRef_; }
  // Lines count from 1; the column counts characters since the last line break.
  int32_t Line() const { return Where().line; }
  int32_t Column() const { return Where().column; }

  // Entity tables; a name is found by hashing, since documents may declare many thousands.
  enum EntityTable { kParameter = 0, kGeneral = 1, kPredefined = 2 };
  const ggXmlEntity* Find(EntityTable table, const ggString32& name) const;
  void AddEntity(EntityTable table, ggXmlEntity&& entity);
  const std::vector<ggXmlEntity>& Entities(EntityTable table) const { return entities_[table]; }
  // For filling in the texts of external entities; names stay as they are.
  std::vector<ggXmlEntity>& Entities(EntityTable table) { return entities_[table]; }

  [[noreturn]] void Fail(int32_t code) const;

private:
  struct Position {
    int32_t line = 1;
    int32_t column = 0;
    int32_t lastBreak = 0;
    void Advance(int32_t c);
  };
  struct EntityInput {
    int32_t position;
    const int32_t* text;
    int32_t length;
  };
  struct Mark {
    int32_t entity;
    int32_t position;
  };
  struct Frame {
    int32_t symbol;
    int32_t item;
    bool repeating;
    int32_t action;
    const char* literal;
  };

  // Appends document characters while the set keeps them, from the ring or, when it is drained and
  // unmarked, from the decoder's bytes; entity texts are left to ReadChar, and so are line
  // breaks unless the set takes them (as line feeds).
  void TakeRun(const RunSet& set, ggString32* into);
  bool TakeBytes(const RunSet& set, ggString32* into);
  int32_t ReadRaw();
  Position Where() const;
  void Fetch();
  bool InputExhausted();
  bool RestOptional(const Frame& frame) const;

  int32_t TryAlternatives(int32_t row, int32_t first);
  bool TryRow(int32_t row);
  void Match(int32_t symbol, const char* literal);
  bool TryTerminal(int32_t kind, const char* literal);
  void Terminal(int32_t kind, const char* literal, bool capture);

  void ReadLiteral(const char* literal, int32_t code);
  void ReadName(int32_t kind, ggString32& into);
  void ReadQuoted(int32_t kind, bool capture);
  void ReadAttValue(bool capture);
  void ReadEntityValue(bool capture);
  void ReadCharRef();
  void ReadReference(bool capture);
  void ReadEntityRef(bool capture);
  void ReadPeReference(bool capture);
  void ReadRefName();
  void CountExpansion(int64_t n);

  ggXmlDecoder* decoder_;
  std::vector<int32_t> ring_;
  Position ringStart_;  // where the first slot of the ring stands in the document
  int32_t read_ = 0;
  int32_t write_ = 0;
  std::vector<int32_t> ringMarks_;
  std::vector<EntityInput> inputs_;
  std::vector<Mark> marks_;
  int32_t lastWidth_ = 1;

  std::vector<Frame> stack_;
  ggString32 name_;
  ggString32 refName_;
  ggString32 value_;
  int32_t charRef_ = 0;
  int32_t attributeNesting_ = 0;
  int64_t expanded_ = 0;
  int64_t steps_ = 0;
  std::vector<ggXmlEntity> entities_[3];
  // Looked up by a view of the name buffer, so that a lookup allocates nothing.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u32string_view name) const { return std::hash<std::u32string_view>()(name); }
  };
  std::unordered_map<std::u32string, size_t, NameHash, std::equal_to<>> entityIndex_[3];
};

}  // namespace gg
