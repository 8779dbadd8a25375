// Typed values of a Greyglyph font: a named scalar or array of one of fifteen types, or a
// nested object, written as one XML element whose attributes name the type.
#pragma once

#include "greyglyph/unknown_element.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gg {

class ggFont;
class ggXmlReader;
class ggXmlWriter;

class ggDataObject {
public:
  virtual ~ggDataObject() = default;
  virtual const char* TypeName() const = 0;
  virtual void Write(ggXmlWriter& writer, ggFont& font) const = 0;
  // False when no element of this object followed; that event is pushed back.
  virtual bool Read(ggXmlReader& reader, ggFont& font) = 0;
};

enum ggType : int32_t {
  ggVoid = 0,
  ggChar,
  ggByte,
  ggShort,
  ggWord,
  ggInt,
  ggDword,
  ggHuge,
  ggQword,
  ggFloat,
  ggDouble,
  ggStringType,
  ggWString,
  ggUString,
  ggRawData,
  ggObject,
};

// The type's attribute text; null for objects and codes outside the table.
const char* ggTypeName(int32_t type);

// One value of an item. Integers are kept cut to the type's width (sign-extended for the
// signed types); float and double as a double (a float's value exactly). The text, raw and
// object types may be null: an empty optional or a null object.
struct ggValue {
  uint64_t integer = 0;
  double real = 0;
  std::optional<std::string> text;      // string
  std::optional<std::u16string> wtext;  // wstring
  std::optional<std::u32string> utext;  // ustring
  std::optional<std::vector<uint8_t>> raw;
  std::unique_ptr<ggDataObject> object;
};

class ggDataItem : public ggDataObject {
public:
  ggDataItem() = default;
  ggDataItem(ggDataItem&&) noexcept = default;
  ggDataItem& operator=(ggDataItem&&) noexcept = default;

  const char* TypeName() const override { return "DATAITEM"; }
  void Write(ggXmlWriter& writer, ggFont& font) const override;
  bool Read(ggXmlReader& reader, ggFont& font) override;

  void Clear();
  void SetVoid(const char* name, bool vital = false);
  void SetChar(const char* name, int32_t value, bool vital = false);
  void SetByte(const char* name, int32_t value, bool vital = false);
  void SetShort(const char* name, int32_t value, bool vital = false);
  void SetWord(const char* name, int32_t value, bool vital = false);
  void SetInt(const char* name, int32_t value, bool vital = false);
  void SetDword(const char* name, uint32_t value, bool vital = false);
  void SetHuge(const char* name, uint32_t low, uint32_t high, bool vital = false);
  void SetQword(const char* name, uint32_t low, uint32_t high, bool vital = false);
  void SetFloat(const char* name, float value, bool vital = false);
  void SetDouble(const char* name, double value, bool vital = false);
  void SetString(const char* name, const char* text, bool vital = false);
  void SetWString(const char* name, const uint16_t* text, bool vital = false);
  void SetUString(const char* name, const int32_t* codes, bool vital = false);
  void SetRawData(const char* name, const void* bytes, int32_t length, bool vital = false);
  void SetObject(const char* name, std::unique_ptr<ggDataObject> object, bool vital = false);
  // Plain ASCII becomes a string, anything else a wstring.
  void SetText(const char* name, const char* text);
  // An array of the type; the values are cut or taken as the scalar setters do.
  void SetArray(const char* name, int32_t type, std::vector<ggValue> values, bool vital = false);

  // char and byte: the character; string: the text cut to maximum; wstring: in code page 1252
  // (at most maximum bytes with the terminator). -1 for the types without a text.
  int32_t GetText(std::string& out, int32_t maximum = -1) const;
  int32_t GetInt() const;
  static bool IsAscii(const uint16_t* text);

  // The name in the system code page ('?' for what it lacks), as the setters take it.
  const std::string& Name() const { return name_; }
  // The name in UTF-8, whole also when the file named the item beyond the code page.
  std::string NameUtf8() const;
  int32_t Type() const { return type_; }
  bool IsArray() const { return array_; }
  bool Vital() const { return vital_; }
  int32_t Count() const { return static_cast<int32_t>(values_.size()); }
  // The scalar value (element 0) or an array element; null when there is none.
  const ggValue* Value(int32_t i = 0) const;
  ggDataObject* Object() const { return values_.empty() ? nullptr : values_[0].object.get(); }

private:
  void WriteElement(ggXmlWriter& writer, ggFont& font) const;
  void Begin(const char* name, int32_t type, bool vital);
  void SetInteger(const char* name, int32_t type, uint64_t value, bool vital);
  void ReadArray(ggXmlReader& reader, ggFont& font, const std::string& typeText);
  void ReadScalar(ggXmlReader& reader, ggFont& font, const std::string& typeText);
  std::unique_ptr<ggDataObject> MakeObject(ggFont& font, const std::string& typeText) const;

  std::string name_;
  // The element's name as read when it is not plain ASCII, so that it is written back as it was.
  std::u16string readName_;
  int32_t type_ = ggVoid;
  bool array_ = false;
  bool vital_ = false;
  std::vector<ggValue> values_;
};

// An object of a type no creator was registered for, kept as its element's events.
class ggUnknownDataObject : public ggDataObject {
public:
  // typeName: the type the item named; empty: the element's own name.
  explicit ggUnknownDataObject(std::string typeName = {}) : typeName_(std::move(typeName)) {}
  const char* TypeName() const override;
  void Write(ggXmlWriter& writer, ggFont& font) const override;
  bool Read(ggXmlReader& reader, ggFont& font) override;

  const ggString16& ElementName() const { return name_; }
  const ggEventList& Content() const { return content_; }

private:
  std::string typeName_;
  mutable std::string elementName8_;
  ggString16 name_;
  ggEventList content_;
};

// Lists of items, as the font's sections and a glyph's "info" hold them.
using ggItemList = std::vector<ggDataItem>;
int32_t WriteItems(const ggItemList& items, ggXmlWriter& writer, ggFont& font);
void ReadItems(ggItemList& items, ggXmlReader& reader, ggFont& font);
const ggDataItem* FindItem(const ggItemList& items, const char* name);
bool GetIntItem(const ggItemList& items, const char* name, int32_t* out);
bool GetRealItem(const ggItemList& items, const char* name, double* out);
// The text of a scalar string item, "" when it holds none; null for any other item.
const char* GetTextItem(const ggItemList& items, const char* name);

// Number texts as items read them (the whole text used). Exposed for the fuzz targets' checks.
bool ParseItemInteger(const char* text, int32_t type, uint64_t* out);
bool ParseItemReal(const char* text, double* out);
// "%f" when it reads back to the value, else the shortest text that does.
std::string FormatItemReal(double value, bool isFloat);

}  // namespace gg
