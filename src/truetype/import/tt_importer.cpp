/*
 * Reads a TrueType file and fills a FONT from it. ImportFont parses the tables, fixes the scale
 * from source units to the target em, and then runs the import steps in a set order: names,
 * hinting and raw tables, font-wide values, glyphs, and the finishing work that needs all glyphs.
 * The steps share ttf_, scale, upm_ and base_, the number of glyphs the font held before, from
 * which the new glyphs are counted. The state member gates everything: once it is not 0,
 * ImportFont and GetFullName refuse to run.
 */
#include "truetype/import/tt_importer.h"

#include "engine/core/cstrings.h"
#include "engine/core/engine_prefs.h"
#include "engine/edit/stem_hinter.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_hints.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/tables/weight_names.h"
#include "truetype/sfnt/device_tables.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/kern_table.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/name_table.h"
#include "truetype/sfnt/os2_table.h"
#include "truetype/sfnt/post_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace {

// Files shorter than this, 262144 bytes, are copied into memory by the path constructor.
constexpr int32_t kSmallFile = 0x40000;
// Searched in this order with US English first, so the order decides which name wins.
constexpr uint16_t kEnglishLanguages[] = {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409};

// The target em belongs to the whole process; one import sets it and puts it back.
class TargetEmScope {
public:
  // The destructor undoes this on every way out of the scope, exceptions included.
  explicit TargetEmScope(int32_t em) { SetTTTargetEm(static_cast<int16_t>(em)); }
  ~TargetEmScope() { ResetTTTargetEm(); }
  TargetEmScope(const TargetEmScope&) = delete;
  TargetEmScope& operator=(const TargetEmScope&) = delete;
};

bool NonEmpty(const char* text) { return text && *text; }

// A name text with its record's platform, language 'any' as -1.
const char* Lookup(const nameTABLE* name, int32_t language, uint16_t id, uint16_t platform) {
  return name ? name->FindString(language, id, platform) : nullptr;
}

}  // namespace

// The buffered file is installed first and replaced only after the whole content has reached
// memory, so a failed allocation, read or write just leaves the import on the buffered file.
TTF_IMPORTER::TTF_IMPORTER(const std::string& path) : path_(path) {
  auto* buffered = new (std::nothrow) TTF_FILE_BUFFERED(path, 0);
  file_ = buffered;
  ownsFile_ = true;
  if (!buffered || !buffered->Ok()) {
    state = 1;
  } else if (const int32_t length = buffered->Length(); length < kSmallFile) {
    // A small file is read whole: the import seeks back and forth through it.
    auto* ram = new (std::nothrow) TTF_FILE_RAM(std::max(length, 1));
    if (ram && buffered->Seek(0, TTF_FILE::kSeekSet) == 0) {
      std::vector<uint8_t> bytes(static_cast<size_t>(length));
      if (buffered->Read(bytes.data(), length) == length && ram->Write(bytes.data(), length) == length) {
        ram->Seek(0, TTF_FILE::kSeekSet);
        delete buffered;
        file_ = ram;
        // The memory file now belongs to file_; clearing the pointer keeps the delete below from
        // destroying it.
        ram = nullptr;
      }
    }
    delete ram;
  }
}

// A file that is null, not Ok or cannot be moved to its start sets state to 1.
TTF_IMPORTER::TTF_IMPORTER(TTF_FILE* file) : file_(file) {
  if (!file_ || !file_->Ok() || file_->Seek(0, TTF_FILE::kSeekSet) != 0 || !file_->Ok()) state = 1;
}

// Buffers only grow and are reused from glyph to glyph; their contents are not carried over. When
// an allocation fails the room is set to 0, so the next call tries again instead of using a null
// buffer. spare_ is as large as points_ because ConvertOutline parks the head of a contour in it.
bool TTF_IMPORTER::EnsureBuffers(int32_t points, int32_t contours) {
  if (points > pointRoom_) {
    points_.reset(new (std::nothrow) TTPOINT[static_cast<size_t>(points)]);
    spare_.reset(new (std::nothrow) TTPOINT[static_cast<size_t>(points)]);
    pointRoom_ = points_ && spare_ ? points : 0;
  }
  if (contours > endRoom_) {
    ends_.reset(new (std::nothrow) uint16_t[static_cast<size_t>(contours)]);
    endRoom_ = ends_ ? contours : 0;
  }
  return pointRoom_ >= points && endRoom_ >= contours;
}

TTF_IMPORTER::~TTF_IMPORTER() {
  // The parsed font was read from file_ with lazy outlines, so it goes before the file does.
  ttf_.reset();
  if (ownsFile_) delete file_;
}

// Rounds to the nearest unit with halves going down. From 2048 to 1000 units the scale is
// 0.48828125, so 1024 gives 500; at scale 0.5 a value of 5 gives 2 and -5 gives -3.
int32_t TTF_IMPORTER::Scaled(double v) const { return static_cast<int32_t>(std::ceil(v * scale - 0.5)); }

// Reads the names through a TTF of its own, so ttf_ and a later ImportFont are not affected.
// Platform 3 is searched through all the English languages before platform 1, and the first text
// that is not empty wins. On failure the buffer holds an empty string, provided it exists and has
// room.
bool TTF_IMPORTER::GetFullName(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  if (state != 0) return false;
  TTF font;
  font.fontOffset = fontOffset;
  font.ReadInfo(file_);
  if (font.GetError() != 0) return false;
  const nameTABLE* name = font.GetName();
  const char* found = nullptr;
  for (uint16_t platform : {uint16_t{3}, uint16_t{1}}) {
    for (uint16_t language : kEnglishLanguages) {
      const char* text = Lookup(name, language, 4, platform);
      if (NonEmpty(text)) {
        found = text;
        break;
      }
    }
    if (found) break;
  }
  if (!found) return false;
  std::strncpy(buffer, found, static_cast<size_t>(size));
  // strncpy writes no terminator when the name fills the buffer, so the last byte is always set; a
  // longer name is cut to size - 1 characters.
  buffer[size - 1] = 0;
  return true;
}

// Returns 0 on success, 1 on failure, 2 when kTTImportSmallOnly meets a font of more than 1000
// glyphs, and kTableFailed when the font was imported but some tables could not be read.
int32_t TTF_IMPORTER::ImportFont(FONT*& font, TTProgressCallback progress, uint32_t options) {
  if (state != 0) return 1;
  const bool created = font == nullptr;
  if (created) {
    font = new (std::nothrow) FONT(1);
    if (!font) return 1;
  }
  // A font created by this call is deleted on result 1 and the caller's pointer is set back to
  // null. A font passed in is never deleted here, and neither is a created one on result 2.
  auto refuse = [&](int32_t result) {
    if (created && result == 1) {
      delete font;
      font = nullptr;
    }
    return result;
  };
  if (!ttf_) {
    ttf_ = std::make_unique<TTF>(TTF::kLazyOutlines);
    ttf_->fontOffset = fontOffset;
    if (options & kTTImportSmallOnly) {
      // The probe reads just enough to count the glyphs before the full read. 1000 glyphs pass and
      // 1001 are refused. The test belongs to the first call; once ttf_ exists, a later call goes
      // straight to the full read.
      TTF probe;
      probe.fontOffset = fontOffset;
      probe.ReadInfo(file_);
      if (probe.GetNumGlyphs() > 1000) return refuse(2);
    }
  }
  ttf_->Read(file_);
  failedTables_ = ttf_->FailedTables();
  headTABLE* head = ttf_->GetHead();
  // Without units per em nothing can be scaled; a head that failed holds only defaults.
  if (!head || !head->loaded || head->GetState() == kTTStateEmpty || head->unitsPerEm == 0) return refuse(1);

  try {
    // New glyphs are appended behind those already there, so source glyph 0 lands at this index.
    base_ = font->GlyphCount();
    upm_ = (options & kTTImport1000Units) ? 1000 : head->unitsPerEm;
    // Lives inside the try block, so the target em is already reset when the catch block runs.
    TargetEmScope em(upm_);
    scale = static_cast<double>(upm_) / head->unitsPerEm;
    font->info.unitsPerEm = static_cast<uint16_t>(upm_);
    // The source's own em is kept here while info.unitsPerEm holds the target em, so the two
    // differ when the font is rescaled.
    font->ttInfo.unitsPerEm = head->unitsPerEm;
    font->ttInfo.macStyle = head->macStyle;
    font->ttInfo.creationTime[0] = head->created[0];
    font->ttInfo.creationTime[1] = head->created[1];
    symbolFont_ = macMode_ = false;
    defaultChar_ = 0;

    // The order matters. ImportNames sets the italic angle that ImportFontValues tests,
    // ImportHintingTables sets the size list that ImportDeviceWidths requires, and
    // ImportFontValues leaves the -1 heights that FinishGlyphs replaces.
    ImportNameRecords(*font);
    ImportNames(*font);
    if (options & kTTImportHinting) ImportHintingTables(*font, options);
    if (options & (kTTImportRawTables | kTTImportLayoutTables)) ImportRawTables(*font, options);
    ImportFontValues(*font, options);
    ImportGlyphs(*font, progress, options);
    FinishGlyphs(*font, options);
  } catch (...) {
    // Whatever the glyphs took so far stays with the font; the import reports failure.
    font->FreeNameIndex();
    glyphCount_ = font->GlyphCount();
    return refuse(1);
  }
  glyphCount_ = font->GlyphCount();
  return failedTables_.empty() ? 0 : kTableFailed;
}

// Keeps the name records that the font information does not take over, so that they survive as
// they are. A ttNameRecordMode of 1 switches this off.
void TTF_IMPORTER::ImportNameRecords(FONT& font) {
  if (EnginePrefs().ttNameRecordMode == 1) return;
  const nameTABLE* name = ttf_->GetName();
  if (!name) return;
  for (int32_t i = 0; i < name->GetRecordCount(); ++i) {
    const TTNameRecord* r = name->GetRecord(i);
    if (!r || !r->HasText()) continue;
    const std::u16string& wide = r->GetWideText();
    // Platform 3 text is counted in 16-bit units, other text in its 8-bit characters.
    const size_t count = r->platformID == 3 ? wide.size() : r->GetText().size();
    if (count == 0) continue;
    // Taken over by the font information instead.
    if (r->nameID <= 18 && ((r->platformID == 3 && r->encodingID <= 1 && r->languageID == 0x0409) ||
                            (r->platformID == 1 && r->encodingID == 0 && r->languageID == 0)))
      continue;
    auto* record = new NAMERECORD;
    record->nameId = r->nameID;
    record->platformId = r->platformID;
    record->encodingId = r->encodingID;
    record->languageId = r->languageID;
    // An 8-bit text may count more characters than its wide form holds.
    const size_t units = std::min({count, wide.size(), size_t{0xFFFF}});
    std::vector<uint16_t> copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(units));
    record->SetUnits(copy.data(), static_cast<int32_t>(units));
    font.ttInfo.nameRecords.Append(&record, 1);
  }
}

// Picks one platform and language by the family name, then reads the other names from there, with
// a few that look at platform 1 in any language.
void TTF_IMPORTER::ImportNames(FONT& font) {
  FONTINFO& info = font.info;
  const nameTABLE* name = ttf_->GetName();
  // The family name decides the platform and language of every other name.
  namePlatform_ = -1;
  for (uint16_t language : kEnglishLanguages) {
    // The first language that has a family record ends this search, even when its text is empty;
    // the choice then falls to platform 1.
    if (Lookup(name, language, 1, 3)) {
      if (NonEmpty(Lookup(name, language, 1, 3))) namePlatform_ = 3, nameLanguage_ = language;
      break;
    }
  }
  if (namePlatform_ < 0) {
    for (uint16_t language : kEnglishLanguages) {
      if (NonEmpty(Lookup(name, language, 1, 1))) {
        namePlatform_ = 1, nameLanguage_ = language;
        break;
      }
    }
  }
  // Last resorts: platform 3 in any language, and failing that platform 1 in any language, whether
  // it has a family name or not.
  if (namePlatform_ < 0 && NonEmpty(Lookup(name, -1, 1, 3))) namePlatform_ = 3, nameLanguage_ = -1;
  if (namePlatform_ < 0) namePlatform_ = 1, nameLanguage_ = -1;
  auto get = [&](uint16_t id) {
    return Lookup(name, nameLanguage_, id, static_cast<uint16_t>(namePlatform_));
  };

  if (const postTABLE* post = ttf_->GetPost(); post && post->GetState() != kTTStateEmpty) {
    info.underlineThickness = static_cast<int16_t>(Scaled(post->underlineThickness));
    // post gives the top edge of the underline, and half the thickness is taken off to reach its
    // middle: -100 with a thickness of 50 becomes -125. The thickness has to be set first, already
    // scaled.
    info.underlinePosition = static_cast<int16_t>(Scaled(post->underlinePosition) - info.underlineThickness / 2);
    // A 16.16 fixed-point number whose sign must survive, hence the signed cast: -786432 gives -12
    // degrees.
    info.italicAngle = static_cast<int32_t>(post->italicAngle) / 65536.0;
  }

  const char* family = get(1);
  if (!NonEmpty(family)) {
    AssignString(&info.familyName, "UntitledTrueType");
    AssignString(&info.fontName, "UntitledTrueType");
  } else {
    AssignString(&info.familyName, family);
    AssignString(&info.styleName, get(2));
    AssignString(&info.copyright, get(0));
    info.ParseCopyright();
    // The slots of extraNames do not follow the name numbers: 3 goes to slot 11, 5 to slot 10 and
    // 16 to slot 0.
    AssignString(&info.extraNames[11], get(3));
    const char* full = Lookup(name, -1, 4, 1);
    AssignString(&info.fullName, NonEmpty(full) ? full : get(4));
    AssignString(&info.extraNames[10], get(5));
    const char* psName = get(6);
    if (!psName) psName = Lookup(name, -1, 6, 1);
    if (psName) {
      AssignString(&info.fontName, psName);
    } else {
      // With no PostScript name record at all, one is built from family and style: "My Font" and
      // "Bold" give "MyFont-Bold". Spaces, control characters and bytes above 127 are removed, and
      // the length is held to 254.
      std::string composed = std::string(family).substr(0, 254);
      if (NonEmpty(info.styleName)) composed = (composed + "-" + info.styleName).substr(0, 254);
      std::erase_if(composed, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 33 || u > 127;
      });
      AssignString(&info.fontName, composed.c_str());
    }
    AssignString(&info.extraNames[6], get(7));
    AssignString(&info.copyrightOwner, get(8));
    AssignString(&info.extraNames[7], get(9));
    AssignString(&info.notice, get(10));
    AssignString(&info.extraNames[9], get(11));
    AssignString(&info.extraNames[8], get(12));
    AssignString(&info.extraNames[4], get(13));
    AssignString(&info.extraNames[5], get(14));
    AssignString(&info.extraNames[0], get(16));
    AssignString(&info.extraNames[1], get(17));
    const char* compatible = Lookup(name, -1, 18, 1);
    AssignString(&info.extraNames[2], compatible);
    AssignString(&info.appleName, compatible);
    AssignString(&info.extraNames[3], get(19));
  }
  AssignString(&info.menuName, info.familyName);
  // Name 18 is optional, so the family name stands in for it.
  if (!info.appleName) AssignString(&info.appleName, info.familyName);

  if (const OS2TABLE* os2 = ttf_->GetOS2(); os2 && os2->GetState() != kTTStateEmpty) {
    // Trims the tail only: "ABC " keeps 3 bytes. The signed comparison makes bytes from 128 up
    // count as blank too. The rest of vendorId is zeroed.
    int32_t n = 4;
    while (n > 0 && static_cast<int8_t>(os2->achVendID[n - 1]) <= 32) --n;
    std::memset(info.vendorId, 0, sizeof info.vendorId);
    std::memcpy(info.vendorId, os2->achVendID, static_cast<size_t>(n));
  }
}

// Copies the tables that TrueType instructions depend on into ttInfo, unscaled. A missing or empty
// table leaves its entry untouched, so the present flags tell which ones were found.
void TTF_IMPORTER::ImportHintingTables(FONT& font, uint32_t /*options*/) {
  TTFONTINFO& tt = font.ttInfo;
  auto block = [](OWNEDBLOCK& out, const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return;
    out.bytes.assign(bytes, bytes + length);
    out.present = true;
  };
  // Slot 2 holds the control values as they lie in memory, two bytes each; fpgm goes to slot 1 and
  // prep to slot 0.
  if (auto* cvt = dynamic_cast<cvtTABLE*>(ttf_->GetTable(kTagcvt)); cvt && !cvt->values.empty())
    block(tt.hintingBlocks[2], reinterpret_cast<const uint8_t*>(cvt->values.data()), cvt->values.size() * 2);
  if (TTF_TABLE* fpgm = ttf_->GetTable(kTagfpgm)) block(tt.hintingBlocks[1], fpgm->GetData(), fpgm->GetDataLength());
  if (TTF_TABLE* prep = ttf_->GetTable(kTagprep)) block(tt.hintingBlocks[0], prep->GetData(), prep->GetDataLength());
  if (const maxpTABLE* maxp = ttf_->GetMaxp()) {
    // maxValues is filled by position, so this order is part of its layout.
    const uint16_t limits[6] = {maxp->maxZones, maxp->maxTwilightPoints, maxp->maxStorage,
                                maxp->maxFunctionDefs, maxp->maxInstructionDefs, maxp->maxStackElements};
    std::copy(std::begin(limits), std::end(limits), tt.maxValues);
  }
  if (auto* gasp = dynamic_cast<gaspTABLE*>(ttf_->GetTable(kTaggasp)); gasp && !gasp->ranges.empty()) {
    // A longer list is dropped as a whole rather than cut.
    if (gasp->ranges.size() <= 100) {
      tt.int32List.clear();
      // A range up to 8 pixels per em with behavior 2 is stored as 0x00020008.
      for (const GaspRange& r : gasp->ranges)
        // Two 16-bit values in one entry, the size in the low half as the record lies in memory.
        tt.int32List.push_back(static_cast<int32_t>((uint32_t{r.rangeGaspBehavior} << 16) | r.rangeMaxPPEM));
      tt.hasInt32List = true;
    }
  }
  if (auto* vdmx = dynamic_cast<vdmxTABLE*>(ttf_->GetTable(kTagVDMX))) {
    for (const VdmxRatio& r : vdmx->ratios) {
      // Only the first 1:1 ratio counts: the loop ends there even when its group does not exist.
      if (r.xRatio != 1 || r.yStartRatio != 1 || r.yEndRatio != 1) continue;
      // The group the record names, not the one at its own position.
      if (r.group >= 0 && static_cast<size_t>(r.group) < vdmx->groups.size()) {
        tt.triples.clear();
        for (const VdmxEntry& e : vdmx->groups[static_cast<size_t>(r.group)].entries)
          tt.triples.push_back({e.yPelHeight, e.yMax, e.yMin});
        tt.hasTriples = true;
      }
      break;
    }
  }
  const headTABLE* head = ttf_->GetHead();
  if (head) {
    // The head flags fill the low 16 bits; the bits set and cleared further down, from 16 up,
    // cannot collide with them.
    tt.headerWord |= head->flags;
    tt.lowestPpem = head->lowestRecPPEM;
    tt.directionHint = head->fontDirectionHint;
  }
  tt.headerWord |= 1 << 16;
  tt.headerWord &= ~(1 << 18);
  if (ttf_->GetVerticalHeader()) tt.headerWord |= 1 << 20;
  auto* hdmx = dynamic_cast<hdmxTABLE*>(ttf_->GetTable(kTaghdmx));
  if (hdmx && !hdmx->records.empty()) {
    std::vector<uint8_t> sizes;
    for (const HdmxDeviceRecord& r : hdmx->records) sizes.push_back(r.pixelSize);
    // ImportDeviceWidths uses the same limit of 255, so each width byte of a glyph matches the
    // size at its position in ppemListA.
    if (sizes.size() > 255) sizes.resize(255);
    tt.ppemListA.bytes = sizes;
    tt.ppemListA.present = true;
    tt.ppemListB.bytes = sizes;
    tt.ppemListB.present = true;
  } else if (head) {
    // Bit 4 came from the head flags, where it says that instructions may alter the advance width;
    // without hdmx records it is cleared.
    tt.headerWord &= ~(1 << 4);
  }
}

// Copies whole tables byte for byte from the file. With kTTImportLayoutTables alone, only GDEF,
// GPOS and GSUB are taken; DSIG and CFF are left out in either case. A table that cannot be read
// in full is passed over and the import goes on.
void TTF_IMPORTER::ImportRawTables(FONT& font, uint32_t options) {
  const ENGINEPREFS& prefs = EnginePrefs();
  const bool skipMort = prefs.readLayoutTables && prefs.convertMorphTables && prefs.morphToFeatures;
  const int32_t fileLength = file_->Length();
  for (int32_t i = 0; i < ttf_->GetChildCount(); ++i) {
    auto* table = dynamic_cast<TTF_TABLE*>(ttf_->GetChild(i));
    if (!table) continue;
    const TTTAG& tag = table->GetTag();
    const std::string text(reinterpret_cast<const char*>(tag.data()), 4);
    if (text == "DSIG" || text == "CFF ") continue;
    if (!(options & kTTImportRawTables) && text != "GDEF" && text != "GPOS" && text != "GSUB") continue;
    if (text == "mort" && skipMort) continue;
    const uint32_t at = table->fileOffset, length = table->fileLength;
    // The sum is made in 64 bits because offset and length could wrap in 32: 0xFFFFFFF0 plus 0x20
    // would come out as 0x10 and pass.
    if (uint64_t{at} + length > static_cast<uint64_t>(std::max(fileLength, 0))) continue;
    std::vector<uint8_t> bytes(length);
    if (file_->Seek(static_cast<int32_t>(at), TTF_FILE::kSeekSet) != static_cast<int32_t>(at) ||
        file_->Read(bytes.data(), static_cast<int32_t>(length)) != static_cast<int32_t>(length))
      continue;
    uint32_t tagValue = 0;
    // Packs the tag with its first character highest: GPOS becomes 0x47504F53.
    for (char c : tag) tagValue = tagValue << 8 | static_cast<uint8_t>(c);
    auto* record = new DATABLOCK(tagValue, bytes.data(), static_cast<int32_t>(length));
    font.dataBlocks.Append(&record, 1);
  }
}

// Uses head without a test, since ImportFont has already refused a font that lacks it. Most ttInfo
// values stay in source units, while the master heights are scaled to the target em.
void TTF_IMPORTER::ImportFontValues(FONT& font, uint32_t /*options*/) {
  FONTINFO& info = font.info;
  TTFONTINFO& tt = font.ttInfo;
  const headTABLE* head = ttf_->GetHead();
  // Dates past year 30000 or before 1904 are the file's noise, not a year.
  const uint64_t created = (uint64_t{head->created[1]} << 32) | head->created[0];
  if (time_t t = created < (uint64_t{1} << 40) ? MacDateToTime(head->created) : 0; t != 0) {
    std::tm parts{};
    if (gmtime_r(&t, &parts)) info.copyrightYear = static_cast<uint16_t>(parts.tm_year + 1900);
  }
  info.versionMajor = static_cast<uint16_t>(head->fontRevision >> 16);
  // The low half of the revision is turned into thousandths, so 0x8000 gives 500.
  int32_t minor = static_cast<int32_t>(std::lround((head->fontRevision & 0xFFFF) * 1000.0 / 65535.0));
  for (int32_t n = 0; n < 3 && minor % 10 == 0; ++n) minor /= 10;
  info.versionMinor = static_cast<uint16_t>(minor);

  if (auto* pclt = dynamic_cast<pcltTABLE*>(ttf_->GetTable(kTagPCLT)); pclt && pclt->GetState() != kTTStateEmpty) {
    SFNTINFO& s = font.sfntInfo;
    s.value = static_cast<int32_t>(pclt->fontNumber);
    const uint16_t values[6] = {pclt->pitch, pclt->xHeight, pclt->style, pclt->typeFamily, pclt->capHeight,
                                pclt->symbolSet};
    std::copy(std::begin(values), std::end(values), s.values);
    std::memcpy(s.block16, pclt->typeface, 16);
    std::memcpy(s.block8, pclt->characterComplement, 8);
    std::memcpy(s.block6, pclt->fileName, 6);
    s.bytes[0] = pclt->strokeWeight;
    s.bytes[1] = pclt->widthType;
    s.bytes[2] = pclt->serifStyle;
    s.present = 1;
  } else {
    font.sfntInfo.present = 0;
  }

  const OS2TABLE* os2 = ttf_->GetOS2();
  if (!os2 || os2->GetState() == kTTStateEmpty) {
    // The italic bit of macStyle supplies a slant of -12 degrees, but only when post gave no
    // angle. All values after this block need the OS/2 table.
    if ((head->macStyle & 2) && info.italicAngle == 0.0) info.italicAngle = -12.0;
    return;
  }
  tt.weightClass = os2->usWeightClass;
  tt.widthClass = os2->usWidthClass;
  const uint16_t fsType = os2->fsType;
  // The most permissive of the three bits wins: 0x000C gives 8, and 0x0104 gives 4 without its
  // high bit. When none of them is set the value passes through, so 0 stays 0.
  tt.embeddingType = (fsType & 8) ? 8 : (fsType & 4) ? 4 : (fsType & 2) ? 2 : fsType;
  const int16_t script[8] = {os2->ySubscriptXSize,   os2->ySubscriptYSize,   os2->ySubscriptXOffset,
                             os2->ySubscriptYOffset, os2->ySuperscriptXSize, os2->ySuperscriptYSize,
                             os2->ySuperscriptXOffset, os2->ySuperscriptYOffset};
  std::copy(script, script + 4, tt.subscript);
  std::copy(script + 4, script + 8, tt.superscript);
  tt.strikeoutSize = os2->yStrikeoutSize;
  tt.strikeoutPosition = os2->yStrikeoutPosition;
  tt.familyClass = os2->sFamilyClass;
  tt.typoAscender = os2->sTypoAscender;
  tt.typoDescender = os2->sTypoDescender;
  tt.typoLineGap = os2->sTypoLineGap;
  tt.negatedAverageWidth = -os2->xAvgCharWidth;
  tt.fsSelection = os2->fsSelection;
  std::memcpy(tt.panose, os2->panose, 10);
  // Version 0 of the table has no code page fields, so zeros are stored.
  tt.codePageRanges[0] = os2->version == 0 ? 0 : static_cast<int32_t>(os2->ulCodePageRange[0]);
  tt.codePageRanges[1] = os2->version == 0 ? 0 : static_cast<int32_t>(os2->ulCodePageRange[1]);
  std::memcpy(tt.unicodeRanges, os2->ulUnicodeRange, sizeof tt.unicodeRanges);
  if (const hheaTABLE* hhea = ttf_->GetHhea(); hhea && hhea->GetState() != kTTStateEmpty) {
    tt.lineGap = static_cast<uint16_t>(hhea->lineGap);
    tt.ascenderCopy = hhea->ascender;
    tt.descenderCopy = hhea->descender;
  }
  // Some fonts store the descent negated; a descent or ascent far from the font's box is
  // replaced by the box.
  const int32_t upm = head->unitsPerEm;
  uint16_t descent = os2->usWinDescent, ascent = os2->usWinAscent;
  // With 2048 units the limit is 53248. A descent of -500 stored in the unsigned field reads as
  // 65036, lies above the limit and is turned back into 500.
  if (const int32_t limit = 65536 - 6 * upm; limit > 0 && descent > limit) descent = static_cast<uint16_t>(-descent);
  // yMin is normally negative, so the sum is near zero for a sound descent. With 2048 units, a
  // descent of 20000 and a yMin of -500, the sum 19500 exceeds 8192 and the descent becomes 500.
  if (std::abs(static_cast<int16_t>(descent + head->yMin)) > 4 * upm) descent = static_cast<uint16_t>(-head->yMin);
  if (std::abs(static_cast<int16_t>(ascent - head->yMax)) > 4 * upm) ascent = static_cast<uint16_t>(head->yMax);
  tt.winAscent = ascent;
  tt.winDescent = descent;

  info.styleFlags = os2->fsSelection;
  info.weightClass = os2->usWeightClass;
  std::string weight = WeightNameFromValue(os2->usWeightClass);
  // Names of one or two characters keep their case; longer ones get one capital, so "BOLD" becomes
  // "Bold".
  if (weight.size() > 2)
    for (size_t i = 0; i < weight.size(); ++i)
      weight[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(weight[i]))
                                           : std::tolower(static_cast<unsigned char>(weight[i])));
  AssignString(&info.weightName, weight.c_str());
  AssignString(&info.widthName, WidthNameFromIndex(os2->usWidthClass));
  std::memcpy(info.classification, os2->panose, 10);
  const uint8_t family = os2->panose[0], proportion = os2->panose[3];
  // The Panose digit for monospaced depends on the family kind: 9 for kinds 2 and 4, 3 for kinds 3
  // and 5. For other kinds isFixedPitch is left alone.
  if (family == 2 || family == 4) info.isFixedPitch = proportion == 9;
  else if (family == 3 || family == 5) info.isFixedPitch = proportion == 3;
  MASTERINFO& master = font.masterInfo[0];
  master.ascender = Scaled(os2->sTypoAscender);
  master.descender = Scaled(os2->sTypoDescender);
  if (os2->version >= 2) {
    master.xHeight = Scaled(os2->sxHeight);
    master.capHeight = Scaled(os2->sCapHeight);
    if (os2->usDefaultChar) defaultChar_ = os2->usDefaultChar;
  } else {
    // The heights exist from table version 2 on. The pair of -1 tells FinishGlyphs to measure them
    // from the glyphs.
    master.xHeight = master.capHeight = -1;
  }
}

// Converts the source glyphs in order and appends one entry for each. The callback first gets code
// 2 with the range, then code 1 with a glyph number; a result other than 0 sets state to 2, which
// ends the loop. FinishGlyphs still runs on the glyphs converted up to then.
void TTF_IMPORTER::ImportGlyphs(FONT& font, TTProgressCallback progress, uint32_t options) {
  glyfTABLE* glyf = ttf_->GetGlyf();
  const int32_t count = glyf ? glyf->GetGlyphCount() : 0;
  int32_t range[2] = {0, count};
  if (progress) progress(2, reinterpret_cast<intptr_t>(range));
  font.FreeNameIndex();
  font.glyphs->Reserve(count);
  const AUTOHINTPARAMS params = FontAutoHintParams(font);
  // Spreads the callbacks evenly: 2200 glyphs report every 20th, and fewer than 220 report each
  // one.
  const int32_t step = std::max(1, count / 110);
  for (int32_t i = 0; i < count && state == 0; ++i) {
    TTGLYPH* source = glyf->GetGlyph(i);
    GLYPH* glyph = source ? ConvertGlyph(font, *source, options) : nullptr;
    if (glyph) {
      NameFromPost(*glyph, *source);
      if (glyph->NodeCount() > 0) {
        // The index is built only for glyphs of more than 10 nodes and dropped again once the
        // flags are done.
        if (glyph->NodeCount() > 10) glyph->BuildIndex();
        if (options & kTTImportAutoHint) {
          glyph->AutoHint(0, nullptr, 0, font.glyphs.get(), upm_, &params);
          glyph->UpdateHintFlags();
        }
        glyph->RecomputeFlags(nullptr);
        glyph->DropIndex();
      }
    }
    // A failed glyph is appended as null, because components, kerning and device widths find
    // glyphs by their source number.
    font.glyphs->Append(&glyph, 1);
    if (progress && i % step == 0 && progress(1, i) != 0) state = 2;
  }
}

// Does the work that needs the complete glyph list. Everything addressed by source glyph number,
// such as kerning and device widths, must come before empty glyphs are dropped, since that step
// renumbers the font.
void TTF_IMPORTER::FinishGlyphs(FONT& font, uint32_t options) {
  MASTERINFO& master = font.masterInfo[0];
  if (master.xHeight == -1 && master.capHeight == -1) font.MeasureVerticalMetrics(0, 12);
  if (options & kTTImportBitmaps) ImportEmbeddedBitmaps(font);
  AssignCharacterMap(font, options);

  font.FreeNameIndex();
  // A glyph takes the first free default name from its own number on. Default names are only
  // added here, so the numbers the glyph before it found taken are not tried again.
  int32_t untried = 0;
  for (int32_t i = base_; i < font.GlyphCount(); ++i) {
    GLYPH* g = font.GetGlyph(i);
    // A glyph named "null" counts as unnamed; empty slots are passed over.
    if (!g || (g->Name() && std::strcmp(g->Name(), "null") != 0)) continue;
    std::string name;
    font.SetGlyphName(i, nullptr);
    untried = font.MakeUniqueDefaultName(std::max(i, untried), name, false);
    // Set at once, so that the search for the next glyph finds this name taken.
    font.SetGlyphName(i, name.c_str());
  }
  font.RenameDuplicateNames();
  ImportKerning(font);
  if (options & kTTImportHinting) ImportDeviceWidths(font, options);

  if (options & kTTImportAutoHint) {
    font.BuildAlignmentZones();
    font.MakeZonesFromBlues();
    font.BuildStemSnaps(0, 6, 6);
  }
  if (options & kTTImportDropEmpty) {
    const int32_t total = font.GlyphCount();
    // Maps old numbers to new ones, with -1 for a removed glyph: if only number 3 of 5 goes, the
    // map reads 0, 1, 2, -1, 3.
    std::vector<int32_t> newIndex(static_cast<size_t>(total), -1);
    int32_t kept = 0;
    for (int32_t i = 0; i < total; ++i) {
      const GLYPH* g = font.GetGlyph(i);
      // Glyphs that were in the font before this import are always kept. A new one stays if it has
      // nodes, an advance width or the data tested by HasData.
      const bool keep = i < base_ || (g && (g->NodeCount() > 0 || g->metrics[0].x != 0 || g->HasData(0x20)));
      if (keep) newIndex[static_cast<size_t>(i)] = kept++;
    }
    if (kept != total) {
      GROWARRAY<GLYPH*> survivors(1, 1);
      survivors.Reserve(kept);
      for (int32_t i = 0; i < total; ++i) {
        GLYPH* g = font.GetGlyph(i);
        if (newIndex[static_cast<size_t>(i)] < 0) {
          delete g;
          continue;
        }
        survivors.Append(&g, 1);
      }
      // References to a removed glyph go: a kerning pair or component naming it has no glyph.
      for (int32_t i = 0; i < survivors.Count(); ++i)
        if (GLYPH* g = survivors.Data()[i]) g->ApplyIndexMap(newIndex.data(), total, &survivors, 0);
      *font.glyphs = std::move(survivors);
      // The name index still refers to the old numbers, so it is discarded.
      font.FreeNameIndex();
    }
  }
  // With hinting kept, ttInfo stays in the source units its control values are written in;
  // otherwise it follows the target em.
  if (!(options & kTTImportHinting)) font.ttInfo.ScaleToUnitsPerEm(upm_);
}

// Adds each pair to its left glyph, with both numbers moved to their place in the font and the
// value scaled.
void TTF_IMPORTER::ImportKerning(FONT& font) {
  const kernTABLE* kern = ttf_->GetKern();
  if (!kern) return;
  // Counts only what this import appended, as the pairs use source numbers. After a cancelled
  // import it is smaller than the source's count, and pairs beyond it are skipped.
  const int32_t count = font.GlyphCount() - base_;
  for (int32_t s = 0; s < kern->GetChildCount(); ++s) {
    const TTkernSubtable* sub = kern->GetSubtable(s);
    if (!sub) continue;
    for (const TTKernPair& p : sub->pairs) {
      // A pair naming a glyph the font lacks on either side has nothing to kern.
      if (p.left >= count || p.right >= count || p.value == 0) continue;
      GLYPH* left = font.GetGlyph(Slot(p.left));
      if (!left) continue;
      left->SetKerning(Slot(p.right), Scaled(p.value), 0, false, nullptr);
    }
  }
}

// Gives each glyph with TrueType data one width byte for each hdmx record, in the order of
// ppemListA. It depends on ImportHintingTables having filled that list and on
// CopyGlyphTrueTypeData having made ttSource.
void TTF_IMPORTER::ImportDeviceWidths(FONT& font, uint32_t /*options*/) {
  auto* hdmx = dynamic_cast<hdmxTABLE*>(ttf_->GetTable(kTaghdmx));
  if (!hdmx || hdmx->records.empty() || !font.ttInfo.ppemListA.present || font.ttInfo.ppemListA.bytes.empty()) return;
  const size_t records = std::min<size_t>(hdmx->records.size(), 255);
  for (int32_t i = base_; i < font.GlyphCount(); ++i) {
    GLYPH* g = font.GetGlyph(i);
    if (!g || !g->ttSource) continue;
    const auto index = static_cast<size_t>(i - base_);
    std::vector<uint8_t>& widths = g->ttSource->extra;
    widths.clear();
    for (size_t r = 0; r < records; ++r) {
      const HdmxDeviceRecord& record = hdmx->records[r];
      // A record too short for this glyph contributes 0, which keeps the later widths in line with
      // their sizes.
      widths.push_back(index < record.widths.size() ? record.widths[index] : 0);
    }
  }
}
