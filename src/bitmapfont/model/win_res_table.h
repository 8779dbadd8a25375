// Windows font files: resources inside an executable. Reading finds the resource table of a
// 16-bit NE file (the classic .FON) or the resource directory of a 32-bit PE file and builds
// resource objects from its entries; writing makes a complete NE font file of collected
// resources. Files that do not hold up are refused with 3519.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmapfont/model/win_font.h"
#include "foundation/lhandlestream.h"

inline constexpr int32_t kNotAFontFile = 3519;

struct SWinResourceEntry {
  uint32_t offset;  // from the start of the file
  uint32_t length;
  int16_t id;       // without the 0x8000 bit; -1 for a named resource
  bool named;
  std::string name;
};

struct SWinResource {
  uint16_t type;  // without the 0x8000 bit
  std::vector<SWinResourceEntry> entries;
};

struct SWinResourceData {
  uint16_t type;
  uint16_t flags;
  uint16_t id;  // with the 0x8000 bit, or 0 for a named resource
  std::string name;
  std::unique_ptr<CWinResource> resource;
};

// The name limited to n characters, cut at its last space or full stop when it fills all n;
// zero-filled to n bytes.
void MakeShortName(char* out, const char* name, int32_t n);
std::string CopyCountedName(const uint8_t* bytes, int32_t length);

class CWinResTable {
public:
  // For writing.
  CWinResTable() = default;
  // Reads the file's resource lists; IsValid tells whether it was understood.
  explicit CWinResTable(LStream* source);
  virtual ~CWinResTable() = default;
  CWinResTable(const CWinResTable&) = delete;
  CWinResTable& operator=(const CWinResTable&) = delete;

  bool IsValid() const { return valid_; }
  // 0, or 3519 for a file that is no MZ file with a readable NE or PE part.
  int32_t Open();

  // A new resource object for the index-th resource of the type (the caller owns it); none
  // when the type is absent or the entry reaches past the end of the file.
  CWinResource* GetResource(uint16_t type, int32_t index) const;
  CWinResource* FindResourceById(uint16_t type, uint16_t id) const;
  CWinResource* FindResourceByName(uint16_t type, const std::string& name) const;
  int32_t ResourceCount(uint16_t type) const;
  int16_t ResourceId(uint16_t type, int32_t index) const;
  // The index-th (1-based) non-resident name.
  bool NonResidentName(int32_t index, std::string& out, int32_t max) const;
  const std::vector<SWinResource>& Types() const { return types_; }

  void AddResidentName(const std::string& text);
  void AddNonResidentName(const std::string& text);
  // Takes the resource; replaces an item of the same type and stored id.
  void AddResource(uint16_t type, uint16_t id, uint16_t flags, CWinResource* resource);
  void AddNamedResource(uint16_t type, const std::string& name, uint16_t flags, CWinResource* resource);
  // The NE font file.
  void Write(LStream& stream);

  int32_t CountOfType(uint16_t type) const;
  int32_t SizeOfType(uint16_t type) const;
  int32_t TypeCount() const;
  // Bytes of the resource table; the offset of the first name from its start.
  int32_t ResourceTableSize(int32_t* firstNameOffset = nullptr) const;

private:
  int32_t OpenNE(uint32_t lfanew);
  // Reads on from the signature.
  int32_t OpenPE();
  const SWinResourceEntry* Entry(uint16_t type, int32_t index) const;
  CWinResource* MakeResource(uint16_t type, const SWinResourceEntry& e) const;
  void Insert(SWinResourceData item);

  LStream* source_ = nullptr;
  LHandleStream nonResidentNames_;
  LHandleStream residentNames_;
  uint16_t alignShift_ = 0;
  std::vector<SWinResource> types_;
  std::vector<SWinResourceData> resources_;  // by type, then id as unsigned
  bool valid_ = false;
};
