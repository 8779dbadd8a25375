/*
 * Owns a font's scripts, features, lookups and feature infos through raw pointers, and deletes,
 * copies or hands them over. The layout lists and the settings (feature infos and class text) have
 * separate lifetimes: Clear drops only the layout, and AssignSettings copies only settings. The
 * table size and longest glyph name kept with the layout set the limits that TextAllowance and
 * WALK work out.
 */
#include "opentype/ot_data.h"

#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The first non-null entry whose four tag bytes are the first four of tag.
template <typename T>
int32_t FindByTag(const GROWARRAY<T*>& list, const char* tag) {
  if (!tag) return -1;
  OT_TAG wanted;
  // Copies no further than the terminator, so a short tag is not read past its end: "ab" gives
  // three bytes, "kern" four.
  std::memcpy(wanted.bytes, tag, std::min<size_t>(4, std::strlen(tag) + 1));
  for (int32_t i = 0; i < list.Count(); ++i)
    if (const T* item = list.Data()[i]; item && item->tag == wanted) return i;
  return -1;
}

template <typename T>
void DeleteAll(GROWARRAY<T*>& list) {
  for (int32_t i = 0; i < list.Count(); ++i) delete list.Data()[i];
  list.Clear();
}

// Hands the other list's storage over; the other keeps none of its items.
template <typename T>
void TakeList(GROWARRAY<T*>& to, GROWARRAY<T*>& from) {
  to.Assign(from);
  // Emptied without deleting, because the items now belong to the other list and must be deleted
  // once only.
  from.RemoveRange(0, from.Count(), 0);
}

}  // namespace

OT_DATA::OT_DATA() { classes.SetFill(OT_CLASSRECORD::Cleared()); }

OT_DATA::~OT_DATA() {
  DeleteLayout();
  DeleteInfos();
  classes.Clear();
  featureMap.Clear();
}

void OT_DATA::DeleteLayout() {
  DeleteAll(scripts);
  DeleteAll(features);
  DeleteAll(lookups);
  tableBytes = 0;
  longestName = 0;
}

void OT_DATA::DeleteInfos() {
  DeleteAll(featureInfos);
  // Freed with free, not delete, and set to null so that a second call does no harm.
  std::free(classText);
  classText = nullptr;
}

void OT_DATA::Clear() { DeleteLayout(); }

void OT_DATA::AssignSettings(const OT_DATA* other) {
  if (!other || other == this) return;
  DeleteLayout();
  DeleteInfos();
  for (int32_t i = 0; i < other->featureInfos.Count(); ++i)
    if (const OT_FEATURE_INFO* info = other->FeatureInfoAt(i)) AddFeatureInfo(new OT_FEATURE_INFO(*info));
  if (other->classText && *other->classText) classText = OT_CopyText(other->classText);
}

// The old layout goes first, because DeleteLayout also zeroes the two measures taken over below.
// Without withInfos, both sides keep their own infos and class text.
void OT_DATA::TakeLayout(OT_DATA* other, int32_t withInfos) {
  if (!other || other == this) return;
  DeleteLayout();
  TakeList(scripts, other->scripts);
  TakeList(features, other->features);
  TakeList(lookups, other->lookups);
  featureBase = other->featureBase;
  lookupBase = other->lookupBase;
  tableBytes = other->tableBytes;
  other->tableBytes = 0;
  longestName = other->longestName;
  other->longestName = 0;
  if (!withInfos) return;
  DeleteInfos();
  TakeList(featureInfos, other->featureInfos);
  classText = other->classText;
  other->classText = nullptr;
}

int32_t OT_DATA::FindFeature(const char* tag) const { return FindByTag(features, tag); }

int32_t OT_DATA::FindFeatureInfo(const char* tag) const { return FindByTag(featureInfos, tag); }

int32_t OT_DATA::RenameInTexts(const char* word, const char* replacement) {
  // A null result leaves the text as it is; the old text is freed only after the new one has been
  // built from it.
  if (char* renamed = OT_ReplaceWord(classText, word, replacement)) {
    std::free(classText);
    classText = renamed;
  }
  for (int32_t i = 0; i < featureInfos.Count(); ++i) {
    OT_FEATURE_INFO* info = FeatureInfoAt(i);
    if (!info) continue;
    if (char* renamed = OT_ReplaceWord(info->Name(), word, replacement)) info->AdoptName(renamed);
  }
  return featureInfos.Count();
}

OT_LANGUAGE* OT_DATA::LatinDefaultLanguage() {
  int32_t s = -1;
  for (int32_t i = 0; i < scripts.Count() && s < 0; ++i)
    if (OT_SCRIPT* script = ScriptAt(i); script && script->tag.TextEquals("latn")) s = i;
  if (s < 0) s = AddScript(new OT_SCRIPT(OT_TAG("latn")));
  OT_SCRIPT* script = ScriptAt(s);
  if (!script->defaultLanguage) {
    script->defaultLanguage = new OT_LANGUAGE(OT_TAG("DFLT"));
    script->defaultLanguage->requiredFeature = -1;
    script->defaultLanguage->scriptIndex = s;
  }
  return script->defaultLanguage;
}

int32_t OT_DATA::AddLatinFeature(OT_FEATURE* feature) {
  OT_LANGUAGE* language = LatinDefaultLanguage();
  // Taken before the feature is added, so it is right only while AddFeature appends at the end:
  // with 12 features the new one is 12.
  const int32_t index = features.Count();
  language->features.Append(&index, 1);
  feature->languages.Append(&language, 1);
  return AddFeature(feature);
}

void OT_DATA::NoteGlyphNames(FONT* font) {
  if (!font) return;
  for (int32_t i = 0; i < font->GlyphCount(); ++i)
    if (const GLYPH* glyph = font->GetGlyph(i); glyph && glyph->Name())
      longestName = std::max(longestName, static_cast<int32_t>(strnlen(glyph->Name(), OT_GLYPH::kNameLength)));
}

// Scales the allowance by name length. A base of 1000 and 2 for each of 500 table bytes give 2000,
// which doubles when longestName + 1 is twice kPlainName + 1; shorter names never lower it.
// Multiplying before dividing keeps the fraction.
int64_t OT_DATA::TextAllowance(int64_t base, int64_t perTableByte) const {
  return (base + perTableByte * tableBytes) * (std::max(longestName, kPlainName) + 1) / (kPlainName + 1);
}

OT_DATA::WALK::WALK(OT_DATA& data) : data_(data) {
  // Only the outermost walk sets the budget; one started inside it leaves walkLeft_ as it stands,
  // so nesting cannot refill it.
  if (data_.walks_++ == 0) data_.walkLeft_ = kWalkBase + kWalkPerByte * data_.tableBytes;
}

OT_DATA::WALK::~WALK() { --data_.walks_; }
