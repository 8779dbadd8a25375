/*
 * Turns the resource part of an NE or PE file into lists of file offsets and lengths, and lays out
 * a new NE file from resources held in memory. Opening checks the MZ header, follows its pointer
 * to the second header and lets OpenNE or OpenPE fill types_. The lookups search those lists and
 * build an object over source_ only when asked, so the stream must outlive the table. Write uses
 * resources_ and the two name lists instead; entries that were read do not pass into resources_ by
 * themselves.
 */
#include "bitmapfont/model/win_res_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bitmapfont/model/font_errors.h"
#include "bitmapfont/model/stream_checks.h"
#include "foundation/lstream.h"
#include "platform/core/code_page.h"

namespace {

constexpr uint16_t kMZ = 0x5A4D;
constexpr uint16_t kNE = 0x454E;
constexpr uint16_t kLE = 0x454C;
constexpr uint16_t kPE = 0x4550;
// A resource tree walk gives up past this many entries: a directory that points back into
// itself would otherwise multiply the work at every level.
constexpr int32_t kMaxTreeEntries = 1 << 16;
// Shifts above this cannot address a file the stream's 32-bit positions reach.
constexpr uint16_t kMaxAlignShift = 16;

// Takes 64 bits so that callers can add file offsets without wrapping. The end of the file itself
// is allowed; anything beyond throws, and Open turns that into its error code.
void Seek(LStream& s, int64_t at) {
  if (at < 0 || at > s.GetLength()) throw LException(ErrCode::kReadError);
  s.SetPosition(static_cast<int32_t>(at), kStreamFromStart);
}

// 30 words and one long, 64 bytes in the file, with e_lfanew at byte 60.
struct DosHeader {
  uint16_t e_magic = 0, e_cblp = 0, e_cp = 0, e_crlc = 0, e_cparhdr = 0, e_minalloc = 0, e_maxalloc = 0,
           e_ss = 0, e_sp = 0, e_csum = 0, e_ip = 0, e_cs = 0, e_lfarlc = 0, e_ovno = 0;
  uint16_t e_res[4] = {};
  uint16_t e_oemid = 0, e_oeminfo = 0;
  uint16_t e_res2[10] = {};
  uint32_t e_lfanew = 0;
};

// One field list for both directions: Open passes callbacks that assign, Write passes a const
// header and callbacks that emit. The order of the calls is the file layout, so padding inside the
// struct never matters.
template <class H, class Word, class Long>
void VisitDos(H& h, Word w, Long l) {
  w(h.e_magic), w(h.e_cblp), w(h.e_cp), w(h.e_crlc), w(h.e_cparhdr), w(h.e_minalloc), w(h.e_maxalloc);
  w(h.e_ss), w(h.e_sp), w(h.e_csum), w(h.e_ip), w(h.e_cs), w(h.e_lfarlc), w(h.e_ovno);
  for (auto& v : h.e_res) w(v);
  w(h.e_oemid), w(h.e_oeminfo);
  for (auto& v : h.e_res2) w(v);
  l(h.e_lfanew);
}

// Also 64 bytes in the file, which is why Write can place the resource table at offset 64 from
// this header.
struct NeHeader {
  uint16_t ne_magic = 0;
  uint8_t ne_ver = 0, ne_rev = 0;
  uint16_t ne_enttab = 0, ne_cbenttab = 0;
  uint32_t ne_crc = 0;
  uint16_t ne_flags = 0, ne_autodata = 0, ne_heap = 0, ne_stack = 0;
  uint32_t ne_csip = 0, ne_sssp = 0;
  uint16_t ne_cseg = 0, ne_cmod = 0, ne_cbnrestab = 0, ne_segtab = 0, ne_rsrctab = 0, ne_restab = 0,
           ne_modtab = 0, ne_imptab = 0;
  uint32_t ne_nrestab = 0;
  uint16_t ne_cmovent = 0, ne_align = 0, ne_cres = 0;
  uint8_t ne_exetyp = 0, ne_flagsothers = 0;
  uint16_t ne_pretthunks = 0, ne_psegrefbytes = 0, ne_swaparea = 0, ne_expver = 0;
};

// Works as VisitDos does, with a third callback for single bytes. A swapped pair here would change
// reading and writing alike, so reading back our own files would not reveal it.
template <class H, class Byte, class Word, class Long>
void VisitNe(H& h, Byte b, Word w, Long l) {
  w(h.ne_magic), b(h.ne_ver), b(h.ne_rev), w(h.ne_enttab), w(h.ne_cbenttab), l(h.ne_crc), w(h.ne_flags);
  w(h.ne_autodata), w(h.ne_heap), w(h.ne_stack), l(h.ne_csip), l(h.ne_sssp), w(h.ne_cseg), w(h.ne_cmod);
  w(h.ne_cbnrestab), w(h.ne_segtab), w(h.ne_rsrctab), w(h.ne_restab), w(h.ne_modtab), w(h.ne_imptab);
  l(h.ne_nrestab), w(h.ne_cmovent), w(h.ne_align), w(h.ne_cres), b(h.ne_exetyp), b(h.ne_flagsothers);
  w(h.ne_pretthunks), w(h.ne_psegrefbytes), w(h.ne_swaparea), w(h.ne_expver);
}

// Length-prefixed strings until a length of 0, kept with their length bytes.
void CopyCountedNames(LStream& in, LHandleStream& out) {
  for (;;) {
    const uint8_t n = ReadFileByte(in);
    // The ending 0 is not stored, so the list holds nothing but counted strings.
    if (n == 0) return;
    uint8_t text[256];
    text[0] = n;
    ReadFileBytes(in, text + 1, n);
    out.WriteRaw(text, n + 1);
  }
}

std::string Utf16ToAnsi(const std::vector<uint16_t>& units) {
  std::string utf8;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    // A high surrogate followed by a low one becomes a single character, and ++i uses up the
    // second unit: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate goes
    // through as it is, in three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      // The shift binds tighter than the or: 0xE9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | c >> 12);
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | c >> 18);
      utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return plat::Utf8ToCp1252(utf8);
}

}  // namespace

void MakeShortName(char* out, const char* name, int32_t n) {
  std::memset(out, 0, static_cast<size_t>(n));
  if (!name) return;
  const int32_t len = static_cast<int32_t>(std::strlen(name));
  int32_t keep = std::min(len, n);
  // A name of exactly n characters is cut too. With n = 8, "Courier New" has its blank at index 7
  // and becomes "Courier"; "Helvetica" has none and becomes "Helvetic", which leaves no zero at
  // the end, so readers of the field must stop at n bytes.
  if (len >= n) {
    for (int32_t i = n - 1; i >= 0; --i)
      if (name[i] == ' ' || name[i] == '.') {
        keep = i;
        break;
      }
  }
  std::memcpy(out, name, static_cast<size_t>(keep));
}

std::string CopyCountedName(const uint8_t* bytes, int32_t length) {
  const char* p = reinterpret_cast<const char*>(bytes);
  // Stops at the first zero byte or at length, whichever comes first; a negative length gives an
  // empty string.
  return std::string(p, strnlen(p, static_cast<size_t>(std::max(length, 0))));
}

// ---- reading ----

CWinResTable::CWinResTable(LStream* source) : source_(source) { valid_ = source_ && Open() == 0; }

int32_t CWinResTable::Open() {
  if (!source_) return kNotAFontFile;
  types_.clear();
  try {
    LStream& s = *source_;
    Seek(s, 0);
    DosHeader dos;
    VisitDos(dos, [&](uint16_t& v) { v = ReadFileWord(s); }, [&](uint32_t& v) { v = ReadFileLong(s); });
    if (dos.e_magic != kMZ) return kNotAFontFile;
    Seek(s, dos.e_lfanew);
    const uint16_t signature = ReadFileWord(s);
    // OpenNE gets the header position because it reads the signature again as part of the header;
    // OpenPE goes on from the current position, so nothing may move the stream in between.
    if (signature == kNE || signature == kLE) return OpenNE(dos.e_lfanew);
    if (signature == kPE) return OpenPE();
    return kNotAFontFile;
  } catch (const LException&) {
    // Types gathered before the failure are dropped, so lookups never see half a list.
    types_.clear();
    return kNotAFontFile;
  }
}

int32_t CWinResTable::OpenNE(uint32_t lfanew) {
  LStream& s = *source_;
  Seek(s, lfanew);
  NeHeader ne;
  VisitNe(ne, [&](uint8_t& v) { v = ReadFileByte(s); }, [&](uint16_t& v) { v = ReadFileWord(s); },
          [&](uint32_t& v) { v = ReadFileLong(s); });
  // The resource table and resident names are counted from the NE header, but ne_nrestab is
  // counted from the start of the file.
  const int64_t table = int64_t{lfanew} + ne.ne_rsrctab;
  if (table >= s.GetLength()) return kNotAFontFile;
  Seek(s, int64_t{lfanew} + ne.ne_restab);
  CopyCountedNames(s, residentNames_);
  Seek(s, ne.ne_nrestab);
  CopyCountedNames(s, nonResidentNames_);

  Seek(s, table);
  alignShift_ = ReadFileWord(s);
  // With at most 16 places, a shifted 16-bit word still fits 32 bits: 0xFFFF << 16 is 0xFFFF0000.
  // The casts below therefore lose nothing.
  if (alignShift_ > kMaxAlignShift) return kNotAFontFile;
  for (;;) {
    const uint16_t typeId = ReadFileWord(s);
    if (typeId == 0) break;
    const uint16_t count = ReadFileWord(s);
    ReadFileLong(s);  // rtReserved
    // An entry is six words, 12 bytes. The count comes from the file, so it is checked before
    // memory is reserved for it.
    RequireItems(s, count, 12);
    // Without the high bit the type is named by a string, not a number; its entries are stepped
    // over, as lookups go by number.
    if (!(typeId & 0x8000)) {
      Seek(s, s.GetPosition() + 12 * int64_t{count});
      continue;
    }
    SWinResource type{static_cast<uint16_t>(typeId & 0x7FFF), {}};
    type.entries.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
      SWinResourceEntry e{};
      // Offsets and lengths are stored in units of 1 << alignShift_: with a shift of 4, 0x0020
      // means byte 0x200.
      e.offset = static_cast<uint32_t>(uint64_t{ReadFileWord(s)} << alignShift_);
      e.length = static_cast<uint32_t>(uint64_t{ReadFileWord(s)} << alignShift_);
      ReadFileWord(s);  // rnFlags
      const uint16_t id = ReadFileWord(s);
      ReadFileWord(s);  // rnHandle
      ReadFileWord(s);  // rnUsage
      // With the high bit the word is a number, 0x8001 being id 1. Without it, the word is the
      // offset of a counted string from the start of the resource table.
      if (id & 0x8000) {
        e.id = static_cast<int16_t>(id & 0x7FFF);
      } else {
        e.id = -1;
        e.named = true;
        // The string lies elsewhere in the table, so the place in the entry list is kept and
        // restored.
        const int32_t keep = s.GetPosition();
        Seek(s, table + id);
        const uint8_t n = ReadFileByte(s);
        uint8_t text[256];
        ReadFileBytes(s, text, n);
        e.name.assign(reinterpret_cast<char*>(text), n);
        Seek(s, keep);
      }
      type.entries.push_back(std::move(e));
    }
    types_.push_back(std::move(type));
  }
  return 0;
}

int32_t CWinResTable::OpenPE() {
  LStream& s = *source_;
  // The PE signature has two more (zero) bytes before the file header.
  ReadFileWord(s);
  // IMAGE_FILE_HEADER
  ReadFileWord(s);  // Machine
  const uint16_t sections = ReadFileWord(s);
  // Skips the other 16 bytes of the 20-byte file header.
  ReadFileLong(s), ReadFileLong(s), ReadFileLong(s);
  ReadFileWord(s), ReadFileWord(s);
  // IMAGE_OPTIONAL_HEADER (32-bit), then its data directories
  uint8_t fixed[92];
  ReadFileBytes(s, fixed, sizeof fixed);
  const uint32_t rvaCount = ReadFileLong(s);
  uint32_t resourceRva = 0;
  for (uint32_t i = 0; i < std::min<uint32_t>(rvaCount, 16); ++i) {
    const uint32_t address = ReadFileLong(s);
    ReadFileLong(s);  // Size
    // Directory 2 is the resource directory; an address of 0 means there is none, and no section
    // is then matched.
    if (i == 2) resourceRva = address;
  }
  RequireItems(s, sections, 40);
  int64_t delta = 0;
  bool placed = false;
  for (uint16_t i = 0; i < sections; ++i) {
    uint8_t name[8];
    ReadFileBytes(s, name, 8);
    ReadFileLong(s);  // VirtualSize
    const uint32_t va = ReadFileLong(s);
    const uint32_t rawSize = ReadFileLong(s);
    const uint32_t rawPointer = ReadFileLong(s);
    ReadFileLong(s), ReadFileLong(s), ReadFileWord(s), ReadFileWord(s), ReadFileLong(s);
    // The first section whose file data cover the address gives the difference between memory
    // address and file offset. For a section at 0x3000 stored at 0x800, delta is -0x2800, and a
    // resource address of 0x3000 leads to byte 0x800.
    if (!placed && resourceRva != 0 && va <= resourceRva && resourceRva < uint64_t{va} + rawSize) {
      delta = int64_t{rawPointer} - va;
      placed = true;
    }
  }
  const int64_t root = int64_t{resourceRva} + delta;
  // The stream now stands after the section headers, so a root that would overlap the headers is
  // refused.
  if (!placed || root < s.GetPosition() || root >= s.GetLength()) return kNotAFontFile;

  // Shared by reference through the whole recursion, so the limit holds for the complete tree and
  // not per directory.
  int32_t visited = 0;
  // One directory level; level 0 holds types, 1 names, 2 languages.
  struct Walker {
    CWinResTable& table;
    LStream& s;
    int64_t root, delta;
    int32_t& visited;

    // nameLevel carries the id or name chosen at level 1 down to the leaves. A resource in two
    // languages therefore gives two entries with the same id or name. type is null only at level
    // 0, which makes its own.
    void Directory(int64_t at, int32_t level, SWinResource* type, const SWinResourceEntry& nameLevel) {
      // The counts of named and numbered entries are the last two words of the 16-byte directory
      // header.
      Seek(s, at + 12);
      const uint32_t n = ReadFileWord(s) + uint32_t{ReadFileWord(s)};
      RequireItems(s, n, 8);
      for (uint32_t i = 0; i < n; ++i) {
        if (++visited > kMaxTreeEntries) throw LException(ErrCode::kReadError);
        // Subdirectories, names and leaves all move the stream, so each pass goes on from keep
        // plus the 8 bytes of an entry.
        const int32_t keep = s.GetPosition();
        const uint32_t name = ReadFileLong(s);
        const uint32_t data = ReadFileLong(s);
        SWinResourceEntry entry = nameLevel;
        if (level == 1) {
          entry.named = (name & 0x80000000u) != 0;
          entry.id = entry.named ? -1 : static_cast<int16_t>(name & 0x7FFF);
          if (entry.named) entry.name = NameAt(root + (name & 0x7FFFFFFF));
        }
        if (level == 0) {
          if (name & 0x80000000u || name > 11) {
            Seek(s, keep + 8);
            continue;
          }
          SWinResource t{static_cast<uint16_t>(name), {}};
          // The type is filled while still a local and appended afterwards, so the pointer handed
          // down stays valid. An entry without a subdirectory gives an empty type.
          if (data & 0x80000000u) Directory(root + (data & 0x7FFFFFFF), 1, &t, entry);
          table.types_.push_back(std::move(t));
        } else if (data & 0x80000000u) {
          // Directories below level 2 are ignored, which bounds the recursion at three levels.
          if (level < 2) Directory(root + (data & 0x7FFFFFFF), level + 1, type, entry);
        } else {
          Seek(s, root + data);
          const uint32_t offsetToData = ReadFileLong(s);
          const uint32_t size = ReadFileLong(s);
          // Directory offsets count from root, but a leaf holds a memory address and needs delta:
          // with -0x2800, 0x3060 becomes 0x860.
          entry.offset = static_cast<uint32_t>(int64_t{offsetToData} + delta);
          entry.length = size;
          type->entries.push_back(entry);
        }
        Seek(s, keep + 8);
      }
    }

    std::string NameAt(int64_t at) {
      const int32_t keep = s.GetPosition();
      Seek(s, at);
      // The length counts 16-bit units, not bytes, and no terminator follows it.
      const uint16_t n = ReadFileWord(s);
      RequireItems(s, n, 2);
      std::vector<uint16_t> units(n);
      for (uint16_t& u : units) u = ReadFileWord(s);
      Seek(s, keep);
      return Utf16ToAnsi(units);
    }
  };
  Walker walker{*this, s, root, delta, visited};
  walker.Directory(root, 0, nullptr, SWinResourceEntry{});
  return 0;
}

// The type may be given with or without its 0x8000 bit. The pointer leads into types_ and is good
// only until Open runs again.
const SWinResourceEntry* CWinResTable::Entry(uint16_t type, int32_t index) const {
  for (const SWinResource& t : types_)
    if (t.type == (type & 0x7FFF))
      return index >= 0 && index < static_cast<int32_t>(t.entries.size()) ? &t.entries[static_cast<size_t>(index)]
                                                                          : nullptr;
  return nullptr;
}

CWinResource* CWinResTable::MakeResource(uint16_t type, const SWinResourceEntry& e) const {
  // The sum is made in 64 bits; in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
  if (!source_ || int64_t{e.offset} + e.length > source_->GetLength() || e.length > INT32_MAX) return nullptr;
  const int32_t length = static_cast<int32_t>(e.length);
  switch (type & 0x7FFF) {
    case 7:
      return new CWinFontDirResource(*source_, e.offset, length);
    case 8:
      return new CWinFontResource(*source_, e.offset, length);
    default:
      return new CWinUnknownResource(*source_, e.offset, length);
  }
}

CWinResource* CWinResTable::GetResource(uint16_t type, int32_t index) const {
  const SWinResourceEntry* e = Entry(type, index);
  return e ? MakeResource(type, *e) : nullptr;
}

// Named entries are left out explicitly because they carry -1 as id. The first match decides: if
// it reaches past the file, the result is null and the search does not go on.
CWinResource* CWinResTable::FindResourceById(uint16_t type, uint16_t id) const {
  for (const SWinResource& t : types_)
    if (t.type == (type & 0x7FFF))
      for (const SWinResourceEntry& e : t.entries)
        if (!e.named && e.id == static_cast<int16_t>(id & 0x7FFF)) return MakeResource(type, e);
  return nullptr;
}

CWinResource* CWinResTable::FindResourceByName(uint16_t type, const std::string& name) const {
  for (const SWinResource& t : types_)
    if (t.type == (type & 0x7FFF))
      for (const SWinResourceEntry& e : t.entries)
        if (e.named && e.name == name) return MakeResource(type, e);
  return nullptr;
}

int32_t CWinResTable::ResourceCount(uint16_t type) const {
  for (const SWinResource& t : types_)
    if (t.type == (type & 0x7FFF)) return static_cast<int32_t>(t.entries.size());
  return 0;
}

// 0 stands for an absent entry and -1 for a named one.
int16_t CWinResTable::ResourceId(uint16_t type, int32_t index) const {
  const SWinResourceEntry* e = Entry(type, index);
  return e ? e->id : 0;
}

bool CWinResTable::NonResidentName(int32_t index, std::string& out, int32_t max) const {
  const uint8_t* p = nonResidentNames_.GetDataHandle() ? nonResidentNames_.GetDataHandle()->data : nullptr;
  const int32_t n = nonResidentNames_.GetLength();
  int32_t at = 0;
  for (int32_t i = 1; p && at < n; ++i) {
    // A length byte that runs past the data is cut to what is left. In 03 A B C 02 D E, index 2
    // starts at byte 4 and gives "DE", or "D" with max = 2; max must be at least 1.
    const int32_t len = std::min<int32_t>(p[at], n - at - 1);
    if (i == index) {
      out.assign(reinterpret_cast<const char*>(p + at + 1), static_cast<size_t>(std::min(len, max - 1)));
      return true;
    }
    at += len + 1;
  }
  return false;
}

// ---- writing ----

void CWinResTable::AddResidentName(const std::string& text) {
  // The length is stored in one byte, so text must not exceed 255 characters.
  const uint8_t n = static_cast<uint8_t>(text.size());
  residentNames_.WriteRaw(&n, 1);
  residentNames_.WriteRaw(text.data(), n);
}

void CWinResTable::AddNonResidentName(const std::string& text) {
  const uint8_t n = static_cast<uint8_t>(text.size());
  nonResidentNames_.WriteRaw(&n, 1);
  nonResidentNames_.WriteRaw(text.data(), n);
}

// Keeps resources_ sorted by type, which TypeCount and Write need to find the groups. Named items
// have id 0 and so come before numbered ones; equal keys stay in order of insertion.
void CWinResTable::Insert(SWinResourceData item) {
  auto at = std::upper_bound(resources_.begin(), resources_.end(), item, [](const auto& a, const auto& b) {
    return a.type != b.type ? a.type < b.type : a.id < b.id;
  });
  resources_.insert(at, std::move(item));
}

void CWinResTable::AddResource(uint16_t type, uint16_t id, uint16_t flags, CWinResource* resource) {
  for (SWinResourceData& r : resources_)
    if (r.type == type && r.id == id) {
      r.resource.reset(resource);
      r.flags = flags;
      r.name.clear();
      return;
    }
  // The high bit marks a numbered id, 1 being kept as 0x8001, and keeps it apart from the 0 of
  // named items.
  Insert(SWinResourceData{type, flags, static_cast<uint16_t>(id | 0x8000), {}, std::unique_ptr<CWinResource>(resource)});
}

void CWinResTable::AddNamedResource(uint16_t type, const std::string& name, uint16_t flags, CWinResource* resource) {
  // Write stores the length in one byte. The search uses the cut name too, so names alike in their
  // first 255 characters are the same item.
  const std::string stored = name.substr(0, 255);
  for (SWinResourceData& r : resources_)
    if (r.type == type && r.id == 0 && r.name == stored) {
      r.resource.reset(resource);
      r.flags = flags;
      return;
    }
  Insert(SWinResourceData{type, flags, 0, stored, std::unique_ptr<CWinResource>(resource)});
}

int32_t CWinResTable::CountOfType(uint16_t type) const {
  return static_cast<int32_t>(
      std::count_if(resources_.begin(), resources_.end(), [&](const auto& r) { return r.type == type; }));
}

int32_t CWinResTable::SizeOfType(uint16_t type) const {
  // Adds the plain sizes, without the rounding to 16 bytes that Write applies.
  int32_t n = 0;
  for (const SWinResourceData& r : resources_)
    if (r.type == type) n += r.resource ? r.resource->GetSize() : 0;
  return n;
}

// Counts the places where the type changes, which is right only because equal types are adjacent.
int32_t CWinResTable::TypeCount() const {
  int32_t n = 0;
  for (size_t i = 0; i < resources_.size(); ++i)
    if (i == 0 || resources_[i].type != resources_[i - 1].type) ++n;
  return n;
}

int32_t CWinResTable::ResourceTableSize(int32_t* firstNameOffset) const {
  // The shift word, 8 bytes per type, 12 per resource and the ending zero word. One resource named
  // "ABC" gives 2 + 8 + 12 + 2 = 24 for the first name, then 4 for the string and 1 for the ending
  // zero: 29, rounded up to 30.
  const int32_t first = 2 + 8 * TypeCount() + 12 * static_cast<int32_t>(resources_.size()) + 2;
  if (firstNameOffset) *firstNameOffset = first;
  int32_t n = first;
  for (const SWinResourceData& r : resources_)
    if (r.id == 0) n += 1 + static_cast<int32_t>(r.name.size());
  n += 1;
  return (n + 1) & ~1;
}

void CWinResTable::Write(LStream& stream) {
  for (LHandleStream* names : {&residentNames_, &nonResidentNames_}) {
    names->SetPosition(names->GetLength(), kStreamFromStart);
    // Even lengths must be settled before any offset is computed from them. The extra zero stays
    // in the list, so writing again adds no other.
    if (names->GetLength() & 1) {
      const uint8_t zero = 0;
      names->WriteRaw(&zero, 1);
    }
  }
  const int32_t residentLength = residentNames_.GetLength();
  const int32_t nonResidentLength = nonResidentNames_.GetLength();
  int32_t firstName = 0;
  const int32_t tableSize = ResourceTableSize(&firstName);

  DosHeader dos;
  dos.e_magic = kMZ;
  dos.e_cblp = 0x00F1;
  dos.e_cp = 1;
  dos.e_cparhdr = 4;
  dos.e_maxalloc = 0xFFFF;
  dos.e_sp = 0x00B8;
  dos.e_lfarlc = 0x0040;
  dos.e_lfanew = 0x0080;
  // The offsets in the headers count from the start of the file, so the stream must stand at 0
  // here.
  VisitDos(std::as_const(dos), [&](uint16_t v) { WriteFileWord(stream, v); },
           [&](uint32_t v) { WriteFileLong(stream, v); });
  static const uint8_t kStubCode[14] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                        0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  WriteFileBytes(stream, kStubCode, sizeof kStubCode);
  static const char kStubText[] = "This program cannot be run in DOS mode.\r\n$";
  WriteFileBytes(stream, kStubText, sizeof kStubText - 1);
  const uint8_t zeros[16] = {};
  // Fills up to e_lfanew: 64 bytes of header, 14 of code, 42 of text and 8 zeros make 0x80.
  WriteFileBytes(stream, zeros, 8);

  NeHeader ne;
  ne.ne_magic = kNE;
  ne.ne_ver = 5;
  ne.ne_rev = 0x3C;
  ne.ne_cbenttab = 1;
  ne.ne_flags = 0x8300;
  // There are no segments, so the empty segment table shares its offset with the resource table.
  ne.ne_segtab = 64;
  ne.ne_rsrctab = 64;
  ne.ne_restab = static_cast<uint16_t>(64 + tableSize);
  ne.ne_enttab = ne.ne_modtab = ne.ne_imptab = static_cast<uint16_t>(ne.ne_restab + residentLength);
  // 128 for the position of the NE header plus 2 for the entry table, since this offset counts
  // from the start of the file.
  ne.ne_nrestab = uint32_t{ne.ne_enttab} + 130;
  ne.ne_cbnrestab = static_cast<uint16_t>(nonResidentLength);
  ne.ne_align = 4;
  ne.ne_exetyp = 2;
  ne.ne_expver = 0x0300;
  VisitNe(std::as_const(ne), [&](uint8_t v) { WriteFileByte(stream, v); },
          [&](uint16_t v) { WriteFileWord(stream, v); }, [&](uint32_t v) { WriteFileLong(stream, v); });

  // The resource table; the data start at the first multiple of 16 after the names.
  int64_t dataOffset = (int64_t{128} + ne.ne_enttab + 2 + nonResidentLength + 15) / 16 * 16;
  // The shift has to agree with the 16 used for dataOffset and the units below.
  WriteFileWord(stream, 4);
  int32_t nameOffset = firstName;
  for (size_t i = 0; i < resources_.size(); ++i) {
    const SWinResourceData& r = resources_[i];
    if (i == 0 || r.type != resources_[i - 1].type) {
      WriteFileWord(stream, r.type);
      WriteFileWord(stream, static_cast<uint16_t>(CountOfType(r.type)));
      WriteFileLong(stream, 0);
    }
    // Rounds up: 100 bytes take 7 units, so a reader sees a length of 112.
    const int64_t units = (int64_t{r.resource ? r.resource->GetSize() : 0} + 15) / 16;
    // By now the headers are already in the stream, so a failure here leaves a partial file
    // behind.
    if (dataOffset / 16 > 0xFFFF || units > 0xFFFF) ThrowFontCheck("a font file past what 16-bit offsets reach");
    WriteFileWord(stream, static_cast<uint16_t>(dataOffset / 16));
    WriteFileWord(stream, static_cast<uint16_t>(units));
    WriteFileWord(stream, r.flags);
    WriteFileWord(stream, r.id != 0 ? r.id : static_cast<uint16_t>(nameOffset));
    WriteFileWord(stream, 0);
    WriteFileWord(stream, 0);
    // Moves on by the length byte and the text, in the same order in which the strings are written
    // after the entries.
    if (r.id == 0) nameOffset += 1 + static_cast<int32_t>(r.name.size());
    dataOffset += units * 16;
  }
  WriteFileWord(stream, 0);
  for (const SWinResourceData& r : resources_)
    if (r.id == 0) {
      WriteFileByte(stream, static_cast<uint8_t>(r.name.size()));
      WriteFileBytes(stream, r.name.data(), static_cast<int32_t>(r.name.size()));
    }
  WriteFileByte(stream, 0);
  // Matches the rounding in ResourceTableSize, on which ne_restab was based.
  PadStream(stream, 2);

  // An empty list may have no data block; zeros then merely supplies a pointer for a length of 0.
  WriteFileBytes(stream, residentNames_.GetDataHandle() ? residentNames_.GetDataHandle()->data : zeros,
                 residentLength);
  WriteFileBytes(stream, zeros, 2);  // the entry table
  WriteFileBytes(stream, nonResidentNames_.GetDataHandle() ? nonResidentNames_.GetDataHandle()->data : zeros,
                 nonResidentLength);
  PadStream(stream, 16);
  for (const SWinResourceData& r : resources_) {
    // Must follow the order of the entries above, and each resource has to write as many bytes as
    // GetSize told, or the later offsets no longer fit. An item without a resource took 0 units
    // and writes nothing.
    if (r.resource) r.resource->Write(stream);
    PadStream(stream, 16);
  }
}
