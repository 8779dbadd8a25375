/*
 * Turns a font's naming table into records that hold their text in two forms, and back. DoRead
 * checks the file's entries against the storage and an allowance, then makes one child record for
 * each kept entry; DoWrite sorts the children and lays out entries and texts afresh. The lookups
 * walk the children in order and return pointers into a record's text, good only while the record
 * keeps that text. A text is immutable once made, so records can share one, and a setter gives its
 * record a new text instead of altering the old.
 */
#include "truetype/sfnt/name_table.h"

#include "outlinefont/tables/code_page.h"
#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/read_allowance.h"

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <tuple>
#include <utility>

namespace {

// Conversions never follow the locale: Mac OS Roman on the Macintosh platform, code page
// 1252 everywhere else.
const CODEPAGEBLOCK* PageOf(uint16_t platform) { return GetCodePageTable(platform == 1 ? 9 : 0); }

// A negative wanted value accepts every value; any other is cut to 16 bits before the comparison,
// so 0x10003 matches 3.
bool Matches(int32_t wanted, uint16_t value) { return wanted < 0 || static_cast<uint16_t>(wanted) == value; }

}  // namespace

std::u16string NameBytesToUtf16(const std::string& text, uint16_t platform) {
  const CODEPAGEBLOCK* page = PageOf(platform);
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const int32_t code = page ? page->codes[c] : c;
    // A code outside 0 to 0xFFFF becomes '?', so the result has exactly one unit for each byte.
    out.push_back(code >= 0 && code <= 0xFFFF ? static_cast<char16_t>(code) : u'?');
  }
  return out;
}

std::string NameUtf16ToBytes(const std::u16string& text, uint16_t platform) {
  const CODEPAGEBLOCK* page = PageOf(platform);
  // The page's characters in order, each with its lowest byte.
  std::array<std::pair<int32_t, int32_t>, 256> bytes;
  // Sorting by character first and byte second lets the search below start from {u, 0} and land on
  // the lowest byte when two bytes share a character. Without a page each byte stands for its own
  // value.
  for (int32_t b = 0; b < 256; ++b) bytes[static_cast<size_t>(b)] = {page ? page->codes[b] : b, b};
  std::sort(bytes.begin(), bytes.end());
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    const auto at = std::lower_bound(bytes.begin(), bytes.end(), std::pair<int32_t, int32_t>{u, 0});
    out.push_back(at != bytes.end() && at->first == u ? static_cast<char>(at->second) : '?');
  }
  return out;
}

// TTNameRecord

TTNameRecord::TTNameRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name)
    : platformID(platform), encodingID(encoding), languageID(language), nameID(name) {}

TTNameRecord::TTNameRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name,
                           const std::string& text)
    : TTNameRecord(platform, encoding, language, name) {
  SetText(text);
}

TTNameRecord::TTNameRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name,
                           const std::u16string& text)
    : TTNameRecord(platform, encoding, language, name) {
  SetText(text);
}

TTObject* TTNameRecord::Clone() const { return FinishClone(new (std::nothrow) TTNameRecord); }

void TTNameRecord::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const TTNameRecord*>(&source);
  if (!src || src == this) return;
  platformID = src->platformID;
  encodingID = src->encodingID;
  languageID = src->languageID;
  nameID = src->nameID;
  length = src->length;
  offset = src->offset;
  errorFlag = src->errorFlag;
  texts_ = src->texts_;
}

// The platform must be set before this call, since it decides how the bytes are read. UTF-16 bytes
// pair up high byte first: 00 41 gives U+0041, and five bytes give two units.
void TTNameRecord::SetFromRaw(const uint8_t* bytes, uint32_t byteLength) {
  if (HoldsUtf16()) {
    std::u16string wide;
    // An odd length drops its last byte.
    for (uint32_t i = 0; i + 1 < byteLength; i += 2) wide.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
    SetText(wide);
  } else {
    SetText(std::string(reinterpret_cast<const char*>(bytes), byteLength));
  }
}

// The 8-bit text is kept as given and only the UTF-16 form is converted, with the platform of this
// moment; a later change of platformID converts nothing again.
void TTNameRecord::SetText(const std::string& text) {
  texts_ = std::make_shared<const Texts>(Texts{NameBytesToUtf16(text, platformID), text});
  state_ = kTTStateChanged;
}

void TTNameRecord::SetText(const std::u16string& text) {
  texts_ = std::make_shared<const Texts>(Texts{text, NameUtf16ToBytes(text, platformID)});
  state_ = kTTStateChanged;
}

void TTNameRecord::ShareText(const TTNameRecord& other) {
  texts_ = other.texts_;
  state_ = kTTStateChanged;
}

const std::string& TTNameRecord::GetText() const {
  static const std::string kNone;
  return texts_ ? texts_->narrow : kNone;
}

const std::u16string& TTNameRecord::GetWideText() const {
  static const std::u16string kNone;
  return texts_ ? texts_->wide : kNone;
}

int32_t TTNameRecord::CompareIds(const TTNameRecord& a, const TTNameRecord& b) {
  // The signed cast puts platform 0xFFFF, as -1, before platform 0; the other three IDs compare
  // unsigned.
  const int32_t pa = static_cast<int16_t>(a.platformID), pb = static_cast<int16_t>(b.platformID);
  if (pa != pb) return pa < pb ? -1 : 1;
  for (auto [x, y] : {std::pair{a.encodingID, b.encodingID}, std::pair{a.languageID, b.languageID},
                      std::pair{a.nameID, b.nameID}})
    if (x != y) return x < y ? -1 : 1;
  return 0;
}

// nameTABLE

nameTABLE::nameTABLE(TTF* owner, uint32_t lengthIn, uint32_t checksumIn, uint32_t offsetIn)
    : TTF_TABLE(kKnownTags[kTagname].tag, owner, lengthIn, checksumIn, offsetIn) {}

TTObject* nameTABLE::Clone() const { return FinishClone(new (std::nothrow) nameTABLE(nullptr, 0, 0, 0)); }

void nameTABLE::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const nameTABLE*>(&source);
  if (!src || src == this) return;
  CopyTableFields(*src);
  format = src->format;
  stringOffset = src->stringOffset;
}

void nameTABLE::Update() {
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  format = 0;
}

TTNameRecord* nameTABLE::FindRecord(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name) const {
  for (int32_t i = 0; i < GetRecordCount(); ++i)
    if (TTNameRecord* r = GetRecord(i); r && r->SameIds(platform, encoding, language, name)) return r;
  return nullptr;
}

const std::u16string* nameTABLE::GetWideString(uint16_t platform, uint16_t encoding, uint16_t language,
                                               uint16_t name) const {
  const TTNameRecord* r = FindRecord(platform, encoding, language, name);
  return r && r->HasText() ? &r->GetWideText() : nullptr;
}

const char* nameTABLE::GetString(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t name) const {
  const TTNameRecord* r = FindRecord(platform, encoding, language, name);
  return r ? r->GetText().c_str() : nullptr;
}

// The first match in child order wins, whatever its encoding; after a DoWrite that order is the
// sorted one.
const char* nameTABLE::FindString(int32_t language, uint16_t name, uint16_t platform) const {
  for (int32_t i = 0; i < GetRecordCount(); ++i) {
    const TTNameRecord* r = GetRecord(i);
    if (r && r->nameID == name && r->platformID == platform && Matches(language, r->languageID))
      return r->GetText().c_str();
  }
  return nullptr;
}

const std::u16string* nameTABLE::FindWideStringById(uint16_t name, uint16_t platform) const {
  for (int32_t i = 0; i < GetRecordCount(); ++i) {
    const TTNameRecord* r = GetRecord(i);
    if (r && r->nameID == name && r->platformID == platform) return r->HasText() ? &r->GetWideText() : nullptr;
  }
  return nullptr;
}

void nameTABLE::RemoveRecords(int32_t platform, int32_t encoding, int32_t language, int32_t name) {
  // Going from the end keeps the indices still to be visited valid after a removal.
  for (int32_t i = GetRecordCount() - 1; i >= 0; --i) {
    const TTNameRecord* r = GetRecord(i);
    if (r && Matches(platform, r->platformID) && Matches(encoding, r->encodingID) &&
        Matches(language, r->languageID) && Matches(name, r->nameID))
      RemoveChild(i);
  }
  state_ = kTTStateChanged;
}

TTNameRecord* nameTABLE::AddRecordCopy(const TTNameRecord& record) {
  auto* copy = dynamic_cast<TTNameRecord*>(record.Clone());
  if (!copy || AddChild(copy) == 0) {
    delete copy;
    error_ = kTTErrMemory;
    return nullptr;
  }
  copy->SetParent(this);
  state_ = kTTStateChanged;
  return copy;
}

TTNameRecord* nameTABLE::SetRecord(const TTNameRecord& record) {
  state_ = kTTStateChanged;
  TTNameRecord* found = FindRecord(record.platformID, record.encodingID, record.languageID, record.nameID);
  if (!found) return AddRecordCopy(record);
  if (found == &record) return found;
  found->SetText(record.GetWideText());
  // On 8-bit platforms the 8-bit text is set last so that it is kept byte for byte; rebuilt from
  // the UTF-16 text alone, bytes without a character would turn into '?'.
  if (!record.HoldsUtf16()) found->SetText(record.GetText());
  return found;
}

void nameTABLE::CopyRecordsFrom(const nameTABLE& other, int32_t platform, int32_t encoding, int32_t language,
                                int32_t name) {
  // Matches are removed first, since AddRecordCopy appends without looking for a record with the
  // same IDs.
  RemoveRecords(platform, encoding, language, name);
  for (int32_t i = 0; i < other.GetRecordCount(); ++i) {
    const TTNameRecord* r = other.GetRecord(i);
    if (r && Matches(platform, r->platformID) && Matches(encoding, r->encodingID) &&
        Matches(language, r->languageID) && Matches(name, r->nameID))
      AddRecordCopy(*r);
  }
}

// A table of 1000 bytes may spend 8388608 + 8 * 1000 = 8396608 bytes.
uint64_t nameTABLE::ReadAllowance(uint64_t tableBytes) { return kReadMargin + kReadPerByte * tableBytes; }

int32_t nameTABLE::DoRead() {
  readSpent_ = 0;
  if (!PrepareRead()) return error_;
  std::vector<uint8_t> bytes;
  if (!ReadWholeTable(bytes)) return error_;
  Clear();
  BEReader r(bytes.data(), bytes.size());
  format = r.U16();
  const uint32_t count = r.U16();
  stringOffset = r.U16();
  if (!r.Ok()) return error_;
  // A storage offset past the table reads no storage.
  const size_t storage = std::min<size_t>(stringOffset, bytes.size());
  const size_t storageSize = bytes.size() - storage;
  struct Entry {
    uint16_t platform, encoding, language, name, length, offset;
  };
  std::vector<Entry> kept;
  // The entries are all checked and paid for before a record is made, so an exhausted allowance
  // leaves the table, cleared above, without records.
  TTReadAllowance pay(ReadAllowance(bytes.size()));
  for (uint32_t i = 0; i < count && r.Has(12); ++i) {
    // A braced list is evaluated from left to right, so the six reads follow the order in the
    // file; function arguments would not guarantee that.
    const Entry e{r.U16(), r.U16(), r.U16(), r.U16(), r.U16(), r.U16()};
    // The comparison is signed: platforms 17 to 0x7FFF are dropped, while 0x8000 and above count
    // as negative and are kept.
    if (static_cast<int16_t>(e.platform) > 16) continue;
    // Texts outside the storage are not the record's.
    if (size_t{e.offset} + e.length > storageSize) continue;
    // The full length is charged even for a shared text: a hundred records naming the same 60000
    // bytes cost 6000000 plus the record objects, because later work such as DoWrite handles the
    // text once for each record.
    if (!pay.Spend(sizeof(TTNameRecord) + e.length)) {
      readSpent_ = pay.Spent();
      return error_ = kTTErrValue;
    }
    kept.push_back(e);
  }
  readSpent_ = pay.Spent();
  // Records naming the same bytes and converting them alike hold one text.
  std::map<std::tuple<uint16_t, uint16_t, int>, const TTNameRecord*> converted;
  for (const Entry& e : kept) {
    auto* record = new (std::nothrow) TTNameRecord(e.platform, e.encoding, e.language, e.name);
    if (!record || AddChild(record) == 0) {
      delete record;
      return error_ = kTTErrMemory;
    }
    record->length = e.length;
    record->offset = e.offset;
    // Platforms 0 and 3 share number 0, as both read UTF-16 and convert it to code page 1252.
    // Number 1 is Mac OS Roman and 2 is 8-bit code page 1252; the same bytes under different
    // numbers can give different texts.
    const int conversion = record->HoldsUtf16() ? 0 : e.platform == 1 ? 1 : 2;
    const auto [at, isNew] = converted.try_emplace({e.offset, e.length, conversion}, record);
    if (isNew) record->SetFromRaw(bytes.data() + storage + e.offset, e.length);
    else record->ShareText(*at->second);
    // Setting or sharing the text marked the record as changed; this puts it back to read.
    record->SetState(kTTStateRead);
  }
  state_ = kTTStateRead;
  return error_;
}

int32_t nameTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  error_ = kTTErrNone;
  // This reorders the children themselves, so a record index taken before a write may name another
  // record afterwards. Records with equal IDs keep their relative order.
  std::stable_sort(children_.begin(), children_.end(), [](const TTObject* a, const TTObject* b) {
    const auto *x = dynamic_cast<const TTNameRecord*>(a), *y = dynamic_cast<const TTNameRecord*>(b);
    return x && y && TTNameRecord::CompareIds(*x, *y) < 0;
  });
  std::vector<uint8_t> header, storage;
  const uint32_t count = static_cast<uint32_t>(GetRecordCount());
  // 5460 records give 6 + 12 * 5460 = 65526, which still fits the 16-bit offset; 5461 give 65538
  // and are refused.
  if (GetHeaderSize() > 0xFFFF) return error_ = kTTErrValue;
  stringOffset = static_cast<uint16_t>(GetHeaderSize());
  // Language-tag records are not kept, so a format-1 table goes out as format 0.
  if (format == 1) format = 0;
  PutU16(header, format);
  PutU16(header, count);
  PutU16(header, stringOffset);
  for (uint32_t i = 0; i < count; ++i) {
    const TTNameRecord* rec = GetRecord(static_cast<int32_t>(i));
    if (!rec) continue;
    // Each record's text is appended separately, also when records share one, and its offset
    // counts from the start of the storage. The record's own length and offset fields are not
    // updated.
    const size_t at = storage.size();
    if (rec->HoldsUtf16())
      for (char16_t u : rec->GetWideText()) PutU16(storage, u);
    else
      storage.insert(storage.end(), rec->GetText().begin(), rec->GetText().end());
    // Refused rather than written with a wrapped length or offset.
    if (storage.size() - at > 0xFFFF || at > 0xFFFF) return error_ = kTTErrValue;
    PutU16(header, rec->platformID);
    PutU16(header, rec->encodingID);
    PutU16(header, rec->languageID);
    PutU16(header, rec->nameID);
    PutU16(header, static_cast<uint32_t>(storage.size() - at));
    PutU16(header, static_cast<uint32_t>(at));
  }
  // Entries and texts grow in separate buffers because the entries come first in the file while
  // their offsets depend on the texts. The refusals above return before WriteData gets anything.
  header.insert(header.end(), storage.begin(), storage.end());
  WriteData(header.data(), 1, static_cast<int32_t>(header.size()));
  return error_;
}
