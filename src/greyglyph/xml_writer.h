// Writes the Greyglyph font file as XML text: UTF-8 without byte-order mark or declaration,
// CR LF line breaks, start tags closed lazily, attributes that come after content put into an
// "attributes" child, indentation after the caller's line breaks.
#pragma once

#include "greyglyph/gg_array.h"
#include "greyglyph/gg_stream.h"
#include "greyglyph/gg_string.h"

#include <cstdint>

namespace gg {

// Attribute values also escape TAB and LF, which a reader would turn into spaces.
enum class EscapeFor { text, attribute };

// Escapes UTF-16 text (n < 0: up to the terminator). Without dst: the escaped length in units.
int32_t XmlEscape(const uint16_t* src, uint16_t* dst, int32_t n, EscapeFor where = EscapeFor::text);

class ggXmlWriter {
public:
  explicit ggXmlWriter(OutputStream& stream);

  void WriteUtf16(const uint16_t* text, int32_t n = -1);
  void WriteAnsi(const char* text, int32_t n = -1);
  void WriteUtf16Escaped(const uint16_t* text, int32_t n = -1, EscapeFor where = EscapeFor::text);
  void WriteAnsiEscaped(const char* text, int32_t n = -1, EscapeFor where = EscapeFor::text);
  void NewLine();
  void Indent();

  void BeginElement(const char* name);
  void BeginElementW(const uint16_t* name);
  void AddAttribute(const char* name, const char* value);
  void AddAttributeW(const uint16_t* name, const uint16_t* value);
  void AddIntAttribute(const char* name, int32_t value);
  void CloseStartTag();
  void WriteText(const char* text, int32_t n = -1);
  void WriteTextW(const uint16_t* text, int32_t n = -1);
  void WriteInt(int32_t value);
  void WriteUnsigned(uint32_t value);
  void WriteReal(double value);
  void WriteHexBlock(const uint8_t* bytes, int32_t n);
  void WriteHexElement(const char* name, const uint8_t* bytes, int32_t n);
  // Error -2 when no element is open.
  void EndElement();

  int32_t Depth() const { return stack_.Count() - 1; }

private:
  struct ElementRecord {
    ggString16 name;
    int32_t state = 0;
  };
  enum State : int32_t { kStartTagOpen = 0, kAttributesOpen = 1, kContent = 2 };

  void Put(const char* bytes, size_t n);
  void Put(const char* text);
  void PutNumber(int64_t value);
  void Spaces(int32_t n);
  void WriteUnits(const uint16_t* text, int32_t n, bool escape, EscapeFor where);
  void OpenAttributes();
  void Push(ggString16&& name);
  void HexLines(const uint8_t* bytes, int32_t n, bool alwaysIndent);

  OutputStream* stream_;
  ggArray<ElementRecord> stack_;
  bool indentPending_ = false;
};

}  // namespace gg
