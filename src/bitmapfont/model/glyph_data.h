// What a bitmap glyph is called: its name and its Unicode values, their text forms (the full
// name with ".uni" suffixes, the display name, a file-safe name, the one-line glyph key of the
// kerning lines) and their stream form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bitmapfont/tables/unicode_values.h"

class CGlyphUnicodeIndex;
class LStream;

// An owned name; none stands for the empty name. Empty texts and texts of 32768 characters or
// more are stored as none.
class NameString {
public:
  static constexpr size_t kMaxLength = 32767;

  NameString() = default;
  NameString(const NameString& other) : text_(Duplicate(other.text_)) {}
  NameString& operator=(const NameString& other);
  ~NameString() { Free(); }

  const char* Get() const { return text_ ? text_ : ""; }
  bool IsEmpty() const { return text_ == nullptr; }
  void Set(const char* text);
  // Hands the text (malloc'ed) to the caller; none for an empty name.
  char* Detach();
  // True when there was a text.
  bool Free();
  static char* Duplicate(const char* text);

  // int16 length n (stream order), then n characters and a zero; an absent name as the int16
  // 0 alone. Reading checks the length against the bytes left (-19).
  void Write(LStream& stream) const;
  void Read(LStream& stream);

private:
  char* text_ = nullptr;
};

class CGlyphData {
public:
  CGlyphData() = default;
  // The other's name and values; no index.
  CGlyphData(const CGlyphData& other) : name_(other.name_), codes_(other.codes_) {}
  CGlyphData& operator=(const CGlyphData&) = delete;
  virtual ~CGlyphData();

  // Names.
  const char* GetName() const { return name_.Get(); }
  bool HasName() const { return !name_.IsEmpty(); }
  void SetName(const char* name);
  void ClearName() { SetName(nullptr); }
  // The name with ".uni%.4X" for every value in ascending order; returns the length.
  int32_t GetFullName(std::string& out) const;
  // Takes trailing ".uniXXXX" parts as values; the rest, when not empty, becomes the name.
  void SetFullName(const char* fullName);
  // The name, else the name table's name of the smallest value, else "Glyph_%d".
  int32_t GetDisplayName(std::string& out, int32_t index) const;
  // The name, else the name table's name of the smallest value, else null.
  const char* GetNameOrUnicodeName() const;
  // The name without / \ : * ? " > < | ' . , ("-" for none unless allowEmpty), cut to the
  // buffer and terminated.
  void GetFileName(char* buffer, int32_t size, bool allowEmpty) const;
  std::string GetCodesText() const { return codes_.IsEmpty() ? std::string() : codes_.FormatText(true); }

  // "U%.4X" of the smallest value, "N" and the escaped name, or "XUnknown". The buffer takes
  // 3 x the name's length + 2 characters.
  void GetKey(char* out) const;
  std::string GetKey() const;

  // Values.
  const CUnicodeValues& Codes() const { return codes_; }
  bool HasCodes() const { return !codes_.IsEmpty(); }
  int32_t CodeCount() const { return codes_.Count(); }
  uint16_t CodeAt(int32_t i) const { return codes_.At(i); }
  // -1 (0xFFFF) is refused; a value already held is not added twice.
  void AddCode(int16_t code);
  void RemoveCode(int16_t code);
  void ReplaceCode(int16_t oldCode, int16_t newCode);
  void ClearCodes();
  void SetCodes(const CGlyphData& other);
  void AddCodes(const CGlyphData& other);
  void SetCodesFromText(const char* text);

  // Name and values.
  void CopyInfo(const CGlyphData& other);
  void AssignInfo(const CGlyphData& other);
  void ClearInfo();

  // Info part of the glyph record: the name, then the values.
  void WriteInfo(LStream& stream) const;
  void ReadInfo(LStream& stream);

  // The index of the list holding the glyph, told whenever the name or values change.
  void BindUnicodeIndex(CGlyphUnicodeIndex* index);
  void UnbindUnicodeIndex(CGlyphUnicodeIndex* index);
  CGlyphUnicodeIndex* BoundIndex() const { return unicodeIndex_; }

protected:
  void CodesChanged();

private:
  NameString name_;
  CUnicodeValues codes_;
  CGlyphUnicodeIndex* unicodeIndex_ = nullptr;
};

// Escapes every byte that is not an ASCII letter or digit as "%XX", or undoes that. Unescaping
// reads a digit outside 0-9, A-F, a-f as 0; a "%" at the end, or followed by one digit only,
// ends the result after the byte it gives ("%" alone gives nothing).
void EscapeName(const char* text, std::string& out, bool unescape);
// "N" keys give the unescaped name and 2; "U" keys with a hexadecimal number give the code
// (cut to 16 bits) and 1; anything else 0.
int32_t ParseGlyphKey(const char* key, std::string& nameOut, int16_t& codeOut);
