/*
 * Implements the font as an owner of table objects: the tables are its children, and slots maps a
 * known tag to the 1-based position of its child, 0 meaning none. Reading first checks the
 * directory and makes unread table objects from it, then loads them in an order that suits their
 * dependencies, fully or only in part. Writing loads what is still unread, lays the tables out,
 * and then goes back to fill in the directory and checksums. Edits of glyphs and names are passed
 * on to the tables concerned. error_ keeps the first failure of a load, while each table keeps its
 * own.
 */
#include "truetype/sfnt/ttf.h"

#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/bitmap_tables.h"
#include "truetype/sfnt/cmap_table.h"
#include "truetype/sfnt/device_tables.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/kern_table.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/name_table.h"
#include "truetype/sfnt/os2_table.h"
#include "truetype/sfnt/post_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace {

// A table must come after those it is decoded with: by the sfnt format, loca needs the offset
// format in head and the glyph count in maxp, and hmtx needs the metric count in hhea. Tags
// missing here are loaded afterwards by position.
constexpr int32_t kFullLoadOrder[] = {
    kTaghead, kTagbhed, kTagmaxp, kTagloca, kTagglyf, kTagcmap, kTaghhea, kTaghmtx, kTagname,
    kTagpost, kTagOS2,  kTagcvt,  kTagEBLC, kTagEBDT, kTagEBSC, kTagfpgm, kTaggasp, kTaghdmx,
    kTagkern, kTagLTSH, kTagprep, kTagPCLT, kTagVDMX, kTagvhea, kTagvmtx, kTagbloc, kTagbdat};
// What ReadInfo loads. The other tables exist but stay unread, and a later write loads them first.
constexpr int32_t kInfoLoadOrder[] = {kTaghead, kTagbhed, kTagmaxp, kTagname, kTagOS2};
constexpr int32_t kBitmapInfoLoadOrder[] = {kTaghead, kTagmaxp, kTagcmap, kTagEBLC,
                                            kTagEBDT, kTagEBSC, kTagbloc, kTagbdat};

// Four characters for each tag, with no separator, so "cvt " keeps its space. An entry of another
// length would shift all tags after it.
constexpr char kWriteOrder[] =
    "headhheamaxpOS/2hmtxLTSHVDMXhdmxcmapfpgmprepcvt glyflocakernnamepostgaspPCLTDSIGvheavmtxEBDTEBLCbdatblocEBSCGDEFGPOSGSUBmortJSTFBASE";
// The 1 taken off is the string's closing zero byte.
constexpr int32_t kWriteOrderCount = (sizeof kWriteOrder - 1) / 4;

// Tags outside the list share the rank after the last one. The stable sort in DoWrite then puts
// them at the end in their child order.
int32_t WriteRank(const TTTAG& tag) {
  for (int32_t i = 0; i < kWriteOrderCount; ++i)
    if (std::memcmp(kWriteOrder + i * 4, tag.data(), 4) == 0) return i;
  return kWriteOrderCount;
}

// Tag bytes compared unsigned; a zero byte ends the comparison.
bool TagBefore(const TTTAG& a, const TTTAG& b) {
  for (int i = 0; i < 4; ++i) {
    // Plain char may be signed, which would sort bytes from 0x80 before the letters. By these
    // values "OS/2" (0x4F) comes before "cmap" (0x63).
    const auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    if (x != y) return x < y;
    if (x == 0) return false;
  }
  // Equal tags must give false, since the sort needs a strict order and a font may hold two tables
  // of one tag.
  return false;
}

// Holds a decoded directory record until all records have been checked.
struct DIRRECORD {
  TTTAG tag;
  uint32_t checksum, offset, length;
};

}  // namespace

// Defined here because dynamic_cast needs the complete TTF class, which tt_object.h only declares.
// Null when the parent is not a font.
TTF* TTF_TABLE::GetFont() const { return dynamic_cast<TTF*>(parent_); }

TTF::TTF(int32_t flagsIn) : flags(flagsIn) { Reset(); }

// Deletes the tables while this object is still a TTF. In the base destructor GetFont would no
// longer recognize the parent as one.
TTF::~TTF() { ClearTables(); }

void TTF::ClearTables() {
  Clear();
  // The positions refer to children that are gone, so children and slots must be emptied together.
  std::fill(std::begin(slots), std::end(slots), 0);
}

// Picks the class by tag but does not add the table to the owner; the caller passes it to
// AppendTable. Returns null when the object cannot be allocated.
TTF_TABLE* TTF::CreateTable(const TTTAG& tag, TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset) {
  switch (FindKnownTag(tag)) {
    case kTagcmap: return new (std::nothrow) cmapTABLE(owner, length, checksum, offset);
    case kTagOS2: return new (std::nothrow) OS2TABLE(owner, length, checksum, offset);
    case kTagpost: return new (std::nothrow) postTABLE(owner, length, checksum, offset);
    case kTagcvt: return new (std::nothrow) cvtTABLE(owner, length, checksum, offset);
    case kTagfpgm: return new (std::nothrow) fpgmTABLE(owner, length, checksum, offset);
    case kTagprep: return new (std::nothrow) prepTABLE(owner, length, checksum, offset);
    case kTaggasp: return new (std::nothrow) gaspTABLE(owner, length, checksum, offset);
    case kTaghdmx: return new (std::nothrow) hdmxTABLE(owner, length, checksum, offset);
    case kTagLTSH: return new (std::nothrow) ltshTABLE(owner, length, checksum, offset);
    case kTagVDMX: return new (std::nothrow) vdmxTABLE(owner, length, checksum, offset);
    case kTagPCLT: return new (std::nothrow) pcltTABLE(owner, length, checksum, offset);
    case kTagkern: return new (std::nothrow) kernTABLE(owner, length, checksum, offset);
    case kTagname: return new (std::nothrow) nameTABLE(owner, length, checksum, offset);
    case kTagglyf: return new (std::nothrow) glyfTABLE(owner, length, checksum, offset);
    case kTaghead: return new (std::nothrow) headTABLE(owner, length, checksum, offset);
    case kTaghhea: return new (std::nothrow) hheaTABLE(owner, length, checksum, offset);
    case kTaghmtx: return new (std::nothrow) hmtxTABLE(owner, length, checksum, offset);
    case kTagloca: return new (std::nothrow) locaTABLE(owner, length, checksum, offset);
    case kTagmaxp: return new (std::nothrow) maxpTABLE(owner, length, checksum, offset);
    case kTagvhea: return new (std::nothrow) vheaTABLE(owner, length, checksum, offset);
    case kTagvmtx: return new (std::nothrow) vmtxTABLE(owner, length, checksum, offset);
    case kTagbhed: return new (std::nothrow) bhedTABLE(owner, length, checksum, offset);
    case kTagEBDT: return new (std::nothrow) ebdtTABLE(owner, length, checksum, offset);
    case kTagEBLC: return new (std::nothrow) eblcTABLE(owner, length, checksum, offset);
    case kTagEBSC: return new (std::nothrow) ebscTABLE(owner, length, checksum, offset);
    case kTagbdat: return new (std::nothrow) bdatTABLE(owner, length, checksum, offset);
    case kTagbloc: return new (std::nothrow) blocTABLE(owner, length, checksum, offset);
    // Reached by unknown tags and by the known ones without a class of their own: GDEF, GPOS, GSUB
    // and mort. Their bytes stay raw.
    default: return new (std::nothrow) TTF_TABLE(tag, owner, length, checksum, offset);
  }
}

// Takes ownership of the table. On a result of 0 the table has been deleted, so callers must test
// the result before they touch their pointer. A null table that was accepted as a child still
// gives a position, with error 1, which is why callers test the pointer as well.
int32_t TTF::AppendTable(TTF_TABLE* table, int32_t knownIndex) {
  const int32_t position = AddChild(table);
  if (position == 0) {
    delete table;
    return 0;
  }
  if (!table) error_ = kTTErrMemory;
  if (knownIndex >= 0) slots[knownIndex] = position;
  return position;
}

// Returns the font to a new one with ten default tables, whatever it held before. It is also the
// way to make ReadDirectory accept another font after a read, as it takes the state out of 2.
void TTF::Reset() {
  ClearTables();
  tablesUnread_ = false;
  error_ = kTTErrNone;
  state_ = kTTStateNew;
  winMetricsMargin = bboxMargin = 0;
  fontOffset = 0;
  progress = nullptr;
  sfntVersion = 0x00010000;
  numTables = searchRange = entrySelector = rangeShift = 0;
  // head first: the hhea defaults read its em.
  for (int32_t index : {kTaghead, kTagmaxp, kTagOS2, kTagname, kTagglyf, kTagpost, kTagloca, kTagcmap, kTaghhea, kTaghmtx}) {
    // Length, checksum and offset are 0 because the table comes from no file.
    TTF_TABLE* table = CreateTable(kKnownTags[index].tag, this, 0, 0, 0);
    if (AppendTable(table, index) && table) table->Update();
  }
}

// Adds a default table for a tag the font lacks. Null means that the tag is present already or
// that memory ran out; only the second sets an error.
TTF_TABLE* TTF::NewTable(const TTTAG& tag) {
  const int32_t index = FindKnownTag(tag);
  // Looks through the children and not the slots, because raw tables and second records of a tag
  // have no slot.
  for (TTObject* child : children_)
    if (auto* t = dynamic_cast<TTF_TABLE*>(child); t && t->GetTag() == tag) return nullptr;
  TTF_TABLE* table = CreateTable(tag, this, 0, 0, 0);
  if (!AppendTable(table, index) || !table) return nullptr;
  table->Update();
  // Nothing of it is in the read file.
  table->loaded = 1;
  state_ = kTTStateChanged;
  return table;
}

// Null for an index out of range, a missing table or a child that could not be allocated. Callers
// must expect null even for tables a font normally has.
TTF_TABLE* TTF::GetTable(int32_t index) const {
  if (index < 0 || index >= kKnownTagCount || slots[index] == 0) return nullptr;
  // The slot counts from 1 and GetChild from 0.
  return dynamic_cast<TTF_TABLE*>(GetChild(slots[index] - 1));
}

cmapTABLE* TTF::GetCmap() const { return dynamic_cast<cmapTABLE*>(GetTable(kTagcmap)); }
OS2TABLE* TTF::GetOS2() const { return dynamic_cast<OS2TABLE*>(GetTable(kTagOS2)); }
postTABLE* TTF::GetPost() const { return dynamic_cast<postTABLE*>(GetTable(kTagpost)); }
kernTABLE* TTF::GetKern() const { return dynamic_cast<kernTABLE*>(GetTable(kTagkern)); }
nameTABLE* TTF::GetName() const { return dynamic_cast<nameTABLE*>(GetTable(kTagname)); }
glyfTABLE* TTF::GetGlyf() const { return dynamic_cast<glyfTABLE*>(GetTable(kTagglyf)); }
headTABLE* TTF::GetHead() const { return dynamic_cast<headTABLE*>(GetTable(kTaghead)); }
hheaTABLE* TTF::GetHhea() const { return dynamic_cast<hheaTABLE*>(GetTable(kTaghhea)); }
hmtxTABLE* TTF::GetHmtx() const { return dynamic_cast<hmtxTABLE*>(GetTable(kTaghmtx)); }
locaTABLE* TTF::GetLoca() const { return dynamic_cast<locaTABLE*>(GetTable(kTagloca)); }
maxpTABLE* TTF::GetMaxp() const { return dynamic_cast<maxpTABLE*>(GetTable(kTagmaxp)); }
vheaTABLE* TTF::GetVerticalHeader() const { return dynamic_cast<vheaTABLE*>(GetTable(kTagvhea)); }
vmtxTABLE* TTF::GetVmtx() const { return dynamic_cast<vmtxTABLE*>(GetTable(kTagvmtx)); }

uint16_t TTF::GetNumGlyphs() const {
  const glyfTABLE* glyf = GetGlyf();
  // The count comes from the glyf object and not from maxp, so a font without that object reports
  // 0.
  return glyf ? static_cast<uint16_t>(glyf->GetGlyphCount()) : 0;
}

// A quick test that the data looks like a font: 1 to 1024 tables, one of them maxp. It stops at
// the maxp record and leaves the file position there, so a caller has to seek again.
int32_t TTF::CheckFont() {
  TTF_FILE* file = FindReadFile();
  if (!file) return error_;
  // Seek takes a signed 32-bit position; a larger offset would turn negative in the cast.
  if (fontOffset > static_cast<uint32_t>(INT32_MAX) ||
      file->Seek(static_cast<int32_t>(fontOffset), TTF_FILE::kSeekSet) != static_cast<int32_t>(fontOffset))
    return error_ = kTTErrData;
  uint8_t header[12];
  if (file->Read(header, 12) != 12) return error_ = kTTErrData;
  const uint16_t count = static_cast<uint16_t>((header[4] << 8) | header[5]);
  // The upper limit also keeps the directory buffer in ReadDirectory at 1024 * 16 = 16384 bytes or
  // less.
  if (count < 1 || count > 1024) return error_ = kTTErrData;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t record[16];
    if (file->Read(record, 16) != 16) return error_ = kTTErrData;
    if (std::memcmp(record, "maxp", 4) == 0) return error_ = kTTErrNone;
  }
  return error_ = kTTErrData;
}

// Replaces the tables by unread ones made from the file's directory; no table content is read. All
// checks come before the first change to the tables, so a bad directory sets the error but leaves
// the old tables in place.
int32_t TTF::ReadDirectory(TTF_FILE* file) {
  readFile_ = file;
  // A font already read keeps its tables, which lets the partial and the full reads follow each
  // other without losing loaded tables.
  if (state_ == kTTStateRead) return error_;
  if (CheckFont() != kTTErrNone) return error_;
  TTF_FILE* in = FindReadFile();
  // CheckFont has moved the file position.
  in->Seek(static_cast<int32_t>(fontOffset), TTF_FILE::kSeekSet);
  uint8_t header[12];
  if (in->Read(header, 12) != 12) return error_ = kTTErrData;
  const uint16_t count = static_cast<uint16_t>((header[4] << 8) | header[5]);
  std::vector<uint8_t> bytes(size_t{count} * 16);
  if (in->Read(bytes.data(), static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
    return error_ = kTTErrData;
  // Every record must lie inside the file before any table is made.
  const uint64_t fileLength = static_cast<uint64_t>(std::max<int32_t>(in->Length(), 0));
  std::vector<DIRRECORD> records(count);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* r = bytes.data() + size_t{i} * 16;
    DIRRECORD& d = records[i];
    std::memcpy(d.tag.data(), r, 4);
    d.checksum = BEWord(r + 4);
    d.offset = BEWord(r + 8);
    d.length = BEWord(r + 12);
    // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and pass.
    if (uint64_t{d.offset} + d.length > fileLength) return error_ = kTTErrData;
  }
  state_ = kTTStateRead;
  ClearTables();
  // Tells DoWrite that there are tables whose content is still only in the read file.
  tablesUnread_ = true;
  sfntVersion = BEWord(header);
  numTables = count;
  searchRange = static_cast<uint16_t>((header[6] << 8) | header[7]);
  entrySelector = static_cast<uint16_t>((header[8] << 8) | header[9]);
  rangeShift = static_cast<uint16_t>((header[10] << 8) | header[11]);
  for (const DIRRECORD& d : records) {
    const int32_t index = FindKnownTag(d.tag);
    // These three known tags get no slot when read, so GetTable returns null for them and they are
    // reached only as children.
    const bool classed = index >= 0 && index != kTagGDEF && index != kTagGPOS && index != kTagGSUB;
    if (classed) {
      // A second record of a tag stays a raw table.
      if (slots[index] == 0) {
        AppendTable(CreateTable(d.tag, this, d.length, d.checksum, d.offset), index);
        continue;
      }
    } else if (index != kTagmort && d.tag[0] == ';') {
      // A table whose tag starts with ';' is dropped and so is missing when the font is written.
      // numTables still counts it until DoWrite counts anew.
      continue;
    }
    // Index -1 keeps the table out of the slots, so a second record does not displace the first.
    AppendTable(new (std::nothrow) TTF_TABLE(d.tag, this, d.length, d.checksum, d.offset), -1);
  }
  return error_;
}

// Loads the child at a 0-based position, at most once. The read and remaining-table loops may
// therefore visit the same table repeatedly at no cost.
void TTF::LoadTableAt(int32_t position) {
  auto* table = dynamic_cast<TTF_TABLE*>(GetChild(position));
  // A table that failed stays failed: reading it again would pay its work twice.
  if (!table || table->loaded || table->GetError()) return;
  ++table->reads;
  table->Read(readFile_);
  if (!table->GetError()) table->loaded = 1;
  // The first failure is the font's; FailedTables names them all.
  else if (!error_) error_ = table->GetError();
}

void TTF::LoadTable(int32_t index) {
  if (index < 0 || index >= kKnownTagCount || GetChildCount() == 0 || slots[index] == 0) return;
  LoadTableAt(slots[index] - 1);
}

// Lists tables that were tried and failed. One that was never tried has no error and is not
// listed.
std::vector<std::pair<TTTAG, int32_t>> TTF::FailedTables() const {
  std::vector<std::pair<TTTAG, int32_t>> failed;
  for (const TTObject* child : children_)
    if (const auto* t = dynamic_cast<const TTF_TABLE*>(child); t && !t->loaded && t->GetError())
      failed.emplace_back(t->GetTag(), t->GetError());
  return failed;
}

// A table that fails costs what it holds, not the tables loaded after it.
int32_t TTF::ReadWithOrder(TTF_FILE* file, const int32_t* order, int32_t count) {
  ReadDirectory(file);
  // Without a sound directory there is nothing to load. Failures further down do not stop the
  // loop; the result is then the first of them.
  if (error_) return error_;
  for (int32_t i = 0; i < count; ++i) {
    TTF_TABLE* table = GetTable(order[i]);
    if (table && table->GetState() != kTTStateRead) LoadTable(order[i]);
  }
  return error_;
}

// Loads just the tables for a short description of the font. The unread mark stays set, so the
// rest can follow later.
int32_t TTF::ReadInfo(TTF_FILE* file) {
  return ReadWithOrder(file, kInfoLoadOrder, static_cast<int32_t>(std::size(kInfoLoadOrder)));
}

int32_t TTF::ReadBitmapInfo(TTF_FILE* file) {
  return ReadWithOrder(file, kBitmapInfoLoadOrder, static_cast<int32_t>(std::size(kBitmapInfoLoadOrder)));
}

int32_t TTF::DoRead() {
  ReadDirectory(readFile_);
  if (error_) return error_;
  return LoadRemainingTables();
}

// Loads the known tables in dependency order, then goes over all children by position to pick up
// the raw ones. The unread mark is cleared only without an error, so that a write tries the failed
// tables again.
int32_t TTF::LoadRemainingTables() {
  for (int32_t index : kFullLoadOrder) LoadTable(index);
  for (int32_t i = 0; i < GetChildCount(); ++i) LoadTableAt(i);
  if (!error_) tablesUnread_ = false;
  return error_;
}

// Writes header, provisional directory and tables, then rewrites head and maxp, then the directory
// with final values, and last the checksum adjustment in head. The order matters, because each
// step uses values settled by the one before. The write file must allow seeking and reading back,
// since the checksums are taken from it.
int32_t TTF::DoWrite() {
  TTF_FILE* file = FindWriteFile();
  if (!file) return error_;
  // An error left from an earlier read must not fail this write.
  error_ = kTTErrNone;
  if (tablesUnread_) {
    // A table that failed is read once more, and the write fails with it rather than leave
    // it out.
    for (TTObject* child : children_)
      if (auto* t = dynamic_cast<TTF_TABLE*>(child); t && !t->loaded) t->SetError(kTTErrNone);
    if (LoadRemainingTables() != kTTErrNone) return error_;
  }
  // Children that are null are passed over, so the table count comes from this list and not from
  // the child count.
  std::vector<TTF_TABLE*> tables;
  for (TTObject* child : children_)
    if (auto* t = dynamic_cast<TTF_TABLE*>(child)) tables.push_back(t);
  const auto n = static_cast<uint16_t>(tables.size());
  // The result is 16 times the largest power of two not above n, and entrySelector is its
  // exponent. For n = 10 the range doubles at k = 2, 4 and 8 to 128, the selector is 3 and
  // rangeShift is 160 - 128 = 32.
  searchRange = 16;
  entrySelector = 0;
  for (uint32_t k = 1; k <= n; ++k)
    if (k * 8 >= searchRange) {
      searchRange = static_cast<uint16_t>(searchRange * 2);
      ++entrySelector;
    }
  rangeShift = static_cast<uint16_t>(n * 16 - searchRange);
  numTables = n;
  std::vector<uint8_t> header;
  PutU32(header, sfntVersion);
  PutU16(header, numTables);
  PutU16(header, searchRange);
  PutU16(header, entrySelector);
  PutU16(header, rangeShift);
  // The bytes are in big-endian order already, so they go out as items of size 1, which are not
  // swapped.
  WriteData(header.data(), 1, static_cast<int32_t>(header.size()));
  const int32_t directoryStart = file->Tell();

  // The directory is sorted by tag, as the sfnt format asks for, while the table data follows
  // kWriteOrder. Both sorts are stable, so tables with the same tag keep their child order.
  std::vector<TTF_TABLE*> byTag = tables, byOrder = tables;
  std::stable_sort(byTag.begin(), byTag.end(),
                   [](const TTF_TABLE* a, const TTF_TABLE* b) { return TagBefore(a->GetTag(), b->GetTag()); });
  std::stable_sort(byOrder.begin(), byOrder.end(), [](const TTF_TABLE* a, const TTF_TABLE* b) {
    return WriteRank(a->GetTag()) < WriteRank(b->GetTag());
  });
  auto directory = [&](bool final) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < byTag.size(); ++i) {
      TTF_TABLE* t = byTag[i];
      if (final) t->CalcChecksum(file);
      bytes.insert(bytes.end(), t->GetTag().begin(), t->GetTag().end());
      PutU32(bytes, t->checksum);
      PutU32(bytes, t->offset);
      PutU32(bytes, t->length);
    }
    return bytes;
  };
  // Reserves 16 bytes for each table. Offsets and lengths are not known yet, so the values written
  // here are replaced further down.
  const std::vector<uint8_t> provisional = directory(false);
  WriteData(provisional.data(), 1, static_cast<int32_t>(provisional.size()));

  for (TTF_TABLE* t : byOrder) {
    const int32_t at = file->Tell();
    t->offset = static_cast<uint32_t>(at);
    t->Write(file);
    // Taken before the padding, because the directory states the true length.
    t->length = static_cast<uint32_t>(file->Tell() - at);
    // Stops at once, so a failed write leaves an incomplete file behind.
    if (t->GetError()) return error_ = t->GetError();
    // Pads to a multiple of four: at position 1001 it writes 3 bytes. The outer % 4 turns 4 into 0
    // when the position is aligned already.
    WriteZeros((4 - file->Tell() % 4) % 4);
  }
  const int32_t end = file->Tell();
  // Values later tables set while they were written (loca's format, maxp's count, the
  // date) reach head and maxp.
  TTF_TABLE* top = GetTable(kTaghead) ? GetTable(kTaghead) : GetTable(kTagbhed);
  for (TTF_TABLE* t : {top, GetTable(kTagmaxp)}) {
    if (!t || t->GetState() == kTTStateEmpty) continue;
    // Written over the first version in place. The table must come out as long as before, since
    // its length is not taken again and other data follows it.
    file->Seek(static_cast<int32_t>(t->offset), TTF_FILE::kSeekSet);
    t->Write(file);
    if (t->GetError()) return error_ = t->GetError();
  }
  file->Seek(end, TTF_FILE::kSeekSet);

  if (progress) {
    // The array lives only in this block, so the callback must not keep the pointer. Its result is
    // ignored here, unlike that of the calls with code 1.
    const int32_t range[2] = {0, 31};
    progress(2, reinterpret_cast<intptr_t>(range));
  }
  // head's checksum is taken with an adjustment of 0, as written.
  file->Seek(directoryStart, TTF_FILE::kSeekSet);
  for (size_t i = 0; i < byTag.size(); ++i) {
    TTF_TABLE* t = byTag[i];
    // Nothing seeks between the records, so the loop depends on CalcChecksum leaving the file
    // position where it found it.
    t->CalcChecksum(file);
    std::vector<uint8_t> record(t->GetTag().begin(), t->GetTag().end());
    PutU32(record, t->checksum);
    PutU32(record, t->offset);
    PutU32(record, t->length);
    WriteData(record.data(), 1, 16);
    // A nonzero answer cancels after the current record. The remaining records then hold
    // provisional values and head gets no adjustment.
    if (progress && progress(1, static_cast<intptr_t>(i)) != 0) return error_ = kTTErrCancelled;
  }
  auto* head = dynamic_cast<headTABLE*>(top);
  // Must be the last change to the data, because the adjustment is computed over the whole font,
  // directory included.
  if (head && head->GetState() != kTTStateEmpty) head->UpdateChecksumAdjustment();
  // Leaves the position behind the font, so that a caller can go on writing there.
  file->Seek(end, TTF_FILE::kSeekSet);
  return error_;
}

void TTF::RemoveTable(int32_t index) {
  if (index < 0 || index >= kKnownTagCount || slots[index] == 0) return;
  const int32_t removed = slots[index];
  RemoveChild(removed - 1);
  slots[index] = 0;
  // The children after the removed one have moved down by one. With position 3 removed, slot value
  // 5 becomes 4 and 2 stays.
  for (int32_t& slot : slots)
    if (slot > removed) --slot;
}

// Removes the glyphs from first up to but not including end: 3 and 6 remove 3, 4 and 5. Glyph 0
// cannot be removed, and an empty or reversed range is error 3 with nothing changed.
void TTF::DeleteGlyphs(int32_t first, int32_t end) {
  const uint16_t count = GetNumGlyphs();
  const auto f = static_cast<uint16_t>(first), e = static_cast<uint16_t>(end);
  if (f == 0 || f >= count || e > count || f >= e) {
    error_ = kTTErrValue;
    return;
  }
  state_ = kTTStateChanged;
  if (cmapTABLE* cmap = GetCmap()) cmap->RemoveGlyphs(f, e);
  if (auto* hdmx = dynamic_cast<hdmxTABLE*>(GetTable(kTaghdmx))) hdmx->MoveGlyphs(f, e);
  if (kernTABLE* kern = GetKern()) kern->RemoveGlyphs(f, e);
  if (postTABLE* post = GetPost()) post->RemoveNames(f, e);
  // glyf comes last, so GetNumGlyphs still gives the old count while the other tables are
  // adjusted.
  if (glyfTABLE* glyf = GetGlyf()) glyf->RemoveGlyphs(f, e);
}

// Returns null without an error when the font has no glyf table, and with error 1 when the glyph
// could not be made. post and hdmx are updated only if present.
TTGLYPH* TTF::AddGlyph(const std::string& name, int32_t kind, int16_t xMin, int16_t yMin, int16_t xMax,
                       int16_t yMax) {
  glyfTABLE* glyf = GetGlyf();
  if (!glyf) return nullptr;
  TTGLYPH* glyph = glyf->NewGlyph(kind, xMin, yMin, xMax, yMax);
  if (!glyph) {
    error_ = kTTErrMemory;
    return nullptr;
  }
  glyph->SetName(name);
  // The new glyph is the last one, so its index is the count less one. The name is set first
  // because post takes it from the glyph.
  if (postTABLE* post = GetPost()) post->AddName(glyph->GetName(), glyf->GetGlyphCount() - 1);
  if (auto* hdmx = dynamic_cast<hdmxTABLE*>(GetTable(kTaghdmx))) hdmx->AddGlyph(glyph);
  state_ = kTTStateChanged;
  return glyph;
}

// Puts the suffix into the family, full and PostScript names. With "-X", family "Foo" becomes
// "Foo-X", full name "Foo Bold" becomes "Foo-X Bold" and PostScript name "Foo-Bold" becomes
// "Foo-Bold-X". Returns the record count, or 0 when there is no name table or the suffix is there
// already.
int32_t TTF::AddNameSuffix(const std::string& suffixText) {
  nameTABLE* name = GetName();
  if (!name) return 0;
  constexpr size_t kMaxText = 2047, kMaxSuffix = 1023;
  std::u16string suffix = NameBytesToUtf16(suffixText, 3);
  if (suffix.size() > kMaxSuffix) suffix.resize(kMaxSuffix);
  auto textOf = [&](const TTNameRecord& r) {
    std::u16string t = r.GetWideText();
    if (t.size() > kMaxText) t.resize(kMaxText);
    return t;
  };
  auto set = [&](TTNameRecord& r, std::u16string t) {
    // The limit applies after joining, so a very long name may lose part of the suffix.
    if (t.size() > kMaxText) t.resize(kMaxText);
    r.SetText(t);
  };
  // A family that carries the suffix already has been through here.
  if (!suffix.empty() && suffix[0] == u'-')
    for (int32_t i = 0; i < name->GetRecordCount(); ++i) {
      const TTNameRecord* r = name->GetRecord(i);
      const std::u16string t = r ? textOf(*r) : std::u16string();
      // This test is made only for a suffix that starts with '-'; any other is added again on each
      // call. A family name that consists of the suffix alone does not count as carrying it.
      if (r && r->nameID == 1 && t.size() > suffix.size() && t.ends_with(suffix)) return 0;
    }
  // Full names go first, while the family records still hold the old text that is looked for in
  // them. The loop runs backwards so that removing an empty record does not shift those still to
  // be visited.
  for (int32_t i = name->GetRecordCount() - 1; i >= 0; --i) {
    TTNameRecord* r = name->GetRecord(i);
    if (!r) continue;
    const std::u16string full = textOf(*r);
    if (full.empty()) {
      name->RemoveChild(i);
      continue;
    }
    if (r->nameID != 4) continue;
    // The family name has to be of the same platform, encoding and language, or the texts could
    // not be compared.
    const TTNameRecord* family = name->FindRecord(r->platformID, r->encodingID, r->languageID, 1);
    const std::u16string f = family ? textOf(*family) : std::u16string();
    if (family && f.size() < full.size() && full.find(f) != std::u16string::npos)
      set(*r, f + suffix + full.substr(f.size()));
    else
      set(*r, full + suffix);
  }
  for (int32_t i = 0; i < name->GetRecordCount(); ++i) {
    TTNameRecord* r = name->GetRecord(i);
    if (!r || (r->nameID != 1 && r->nameID != 6)) continue;
    std::u16string t = textOf(*r) + suffix;
    // PostScript names may not contain spaces, so spaces and control characters go, including
    // those that came with the suffix.
    if (r->nameID == 6) std::erase_if(t, [](char16_t c) { return c <= 32; });
    set(*r, t);
  }
  name->SetState(kTTStateChanged);
  state_ = kTTStateChanged;
  return name->GetRecordCount();
}

// Copies the bytes of a KVKG table to path, straight from the read file and without loading the
// table. The copy goes to a temporary name first, so a failure part way leaves nothing incomplete
// at path.
bool TTF::ExtractEmbeddedFile(TTF_FILE* file, const std::string& path) {
  if (ReadDirectory(file) != kTTErrNone) return false;
  TTF_FILE* in = FindReadFile();
  if (!in) return false;
  for (TTObject* child : children_) {
    auto* t = dynamic_cast<TTF_TABLE*>(child);
    if (!t || std::memcmp(t->GetTag().data(), "KVKG", 4) != 0) continue;
    const std::string temporary = path + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    // A temporary file that cannot be opened is not final: the loop goes on to a further table of
    // this tag, and the result is false if none is left.
    if (!out) continue;
    bool ok = in->Seek(static_cast<int32_t>(t->fileOffset), TTF_FILE::kSeekSet) == static_cast<int32_t>(t->fileOffset);
    // Between 1 and 4096 bytes. A length of 10000 is copied as 4096, 4096 and 1808; a length of 0
    // skips the loop and gives an empty file.
    std::vector<uint8_t> chunk(std::min<uint32_t>(std::max<uint32_t>(t->fileLength, 1), 4096));
    for (uint32_t left = t->fileLength; ok && left > 0;) {
      const auto n = static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(chunk.size())));
      ok = in->Read(chunk.data(), n) == n && std::fwrite(chunk.data(), 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
      left -= static_cast<uint32_t>(n);
    }
    // fclose stands first so that it runs even after a failed copy. It also reports data that
    // could not be flushed.
    ok = std::fclose(out) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(temporary, path, ec);
    if (!ok || ec) {
      // Reuses ec, whose earlier value is no longer needed; the result is false whether or not the
      // removal works.
      std::filesystem::remove(temporary, ec);
      return false;
    }
    return true;
  }
  return false;
}
