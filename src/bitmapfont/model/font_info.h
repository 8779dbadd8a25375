// The descriptive records of a bitmap font: general information (names, code page, character
// sets, encoding, default character), style (XLFD naming, versions, code-page ranges) and the
// values only some formats use. Each has a BDF-style property form and a stream form.
#pragma once

#include <cstdint>
#include <string>

class CCodePage;
class CEncoding;
class CFontDimensions;
class CPropertiesList;
class CUnicodeMap;
class LStream;
struct CODEPAGEBLOCK;

// An int32 length, then that many characters; the text ends at its first zero. The length is
// checked against the bytes left (-19).
void ReadSizedText(LStream& stream, std::string& text);

class CGeneralInfo {
public:
  CGeneralInfo() { Reset(); }
  CGeneralInfo(const CGeneralInfo&) = default;
  CGeneralInfo& operator=(const CGeneralInfo&) = default;

  void Reset();
  void CopyAllButNameAndCodePage(const CGeneralInfo& other);

  // Code pages of the program's list; one it cannot give throws 0x61737274.
  void SetCodePage(const char* name, bool recompute);
  void SetCodePageById(int32_t script, bool recompute);
  void SetCodePageFromFond(bool recompute);
  void SetCodePageByIndex(int32_t index, bool recompute);
  void SetCharset(int32_t charset, bool newFond, int32_t code);
  void SetPCLCharsetAndCodePage(const char* name);
  void SetEncodingId(int32_t id);
  void SetEncodingByName(const char* name);
  void SetMSCharset(int32_t value) { msCharset = static_cast<int16_t>(value); }
  bool IsSymbolCharset() const { return msCharset == 2; }
  int32_t GetCharsetRow() const;
  void SetCharsetRow(int32_t row);
  int32_t SetFondId(int32_t value) {
    macFontFamily = static_cast<int16_t>(value);
    return 1;
  }
  uint16_t GetUnicodeOfCode(int32_t code) const;
  int32_t GetCodeOfUnicode(uint16_t u) const;
  std::string GetCodePageName() const;
  std::string GetEncodingName() const;
  void SetFamilyName(const char* text) { familyName = text ? text : ""; }
  void SetPCLCharset(const char* text) { pclCharset = text ? text : ""; }

  int32_t ParseProperty(const char* name, const char* value);
  void WriteProperties(CPropertiesList& properties) const;
  void Write(LStream& stream) const;
  void Read(LStream& stream);

  int32_t codePageIndex;
  int32_t encodingId;
  CCodePage* codePage;
  CEncoding* encoding;
  int32_t macFontFamily;
  int32_t msCharset;
  std::string pclCharset;
  uint16_t defaultChar;
  std::string familyName, copyright, foundry, notice, trademark, designer, designerURL, vendor, vendorURL;
  int32_t creationYear;
  int32_t noUnicodes;
  int32_t pclTypefaceFamily;
  int32_t encodingMode;

private:
  void SelectCodePage(int32_t index);
  void RecomputeForScript(int32_t script, bool alwaysNewFond);
};

// The two 32-bit code-page range masks of the OS/2 table (bits 0-31 and 32-63).
class CCodepageRange {
public:
  CCodepageRange() = default;
  CCodepageRange(const CCodepageRange&) = default;
  CCodepageRange& operator=(const CCodepageRange&) = default;
  virtual ~CCodepageRange() = default;

  void Clear() { masks[0] = masks[1] = 0; }
  void Assign(const CCodepageRange& other) { *this = other; }
  bool TestBit(int32_t bit) const;
  void SetBit(int32_t bit, bool on);
  // The bit at display position i (0..63): the named bits first, then the others ascending.
  static int32_t GetOrderedBit(int32_t i);
  static std::string GetBitName(int32_t i);
  // Built-in table i of 28; null outside.
  static const CODEPAGEBLOCK* GetCodePageTable(int32_t i);
  // Sets the bit of every table whose codes the map covers to at least percent.
  void FromUnicodeMap(const CUnicodeMap& map, int32_t percent);

  int32_t ParseProperty(const char* name, const char* value);
  void WriteProperties(CPropertiesList& properties) const;
  void Write(LStream& stream) const;
  void Read(LStream& stream);

  uint32_t masks[2] = {0, 0};
};

class CStyleInfo {
public:
  CStyleInfo() { Reset(); }
  CStyleInfo(const CStyleInfo&) = default;
  CStyleInfo& operator=(const CStyleInfo&) = default;
  virtual ~CStyleInfo() = default;

  // Every field but the range masks.
  void Reset();
  bool IsMonospaced() const { return spacing == 16 || spacing == 32; }
  bool IsItalic(bool useMacStyle) const;
  void SetSpacing(bool fixed, bool cell) { spacing = !fixed ? 8 : cell ? 32 : 16; }
  void SetMacFontStyle(int32_t value) { macFontStyle = static_cast<int16_t>(value); }
  int32_t GetRelativeWeight() const;
  void SetRelativeWeight(int32_t v) { relativeWeight = v; }
  int32_t GetRelativeSetwidth() const { return relativeSetwidth != 0 ? relativeSetwidth : 50; }
  void SetRelativeSetwidth(int32_t v) { relativeSetwidth = v; }
  void ComputeMacFontStyle();
  void MacStyleFromAddStyleName();
  void ApplyMacFontStyle(const CGeneralInfo& general);
  // "R", "I", "O", "RI", "RO", "OT" for codes 0..5, "P" for any other.
  static const char* SlantLetters(int32_t slant);

  int32_t ParseProperty(const char* name, const char* value);
  void WriteProperties(CPropertiesList& properties) const;
  void Write(LStream& stream) const;
  void Read(LStream& stream);

  int32_t macFontStyle;
  std::string addStyleName, weightName, setwidthName, faceName, fontName, menuName, uniqueFontId, version;
  int32_t hiVersion, loVersion, weight, destination, slant, spacing;
  CCodepageRange codePageRange;
  int32_t relativeSetwidth, relativeWeight;
};

class CFormatSpecificInfo {
public:
  CFormatSpecificInfo() = default;
  CFormatSpecificInfo(const CFormatSpecificInfo&) = default;
  CFormatSpecificInfo& operator=(const CFormatSpecificInfo&) = default;
  virtual ~CFormatSpecificInfo() = default;

  // The XLFD name into out, or into xlfdName without one.
  void BuildXLFDName(const CGeneralInfo& general, const CStyleInfo& style, const CFontDimensions& dims,
                     std::string* out);
  int32_t ParseProperty(const char* name, const char* value);
  void WriteProperties(CPropertiesList& properties) const;
  void Write(LStream& stream) const;
  void Read(LStream& stream);

  int32_t pitchAndFamily = 0;
  int32_t breakChar = 32;
  std::string xlfdName, charsetRegistry, charsetEncoding, fontnameRegistry, fcsName;
};
