/*
 * Keeps one program-wide set of preferences, made on the first call to EnginePrefs() and dropped
 * by ReleaseEnginePrefs(). Reset writes the default values field by field, and the small functions
 * at the end answer questions about single settings. OwnedText is a heap string that copies its
 * text along with the object.
 */
#include "engine/core/engine_prefs.h"

#include "engine/core/cstrings.h"

#include <cstdlib>
#include <cstring>
#include <memory>

OwnedText::OwnedText(const OwnedText& other) { Set(other.text_); }

OwnedText& OwnedText::operator=(const OwnedText& other) {
  if (this != &other) Set(other.text_);
  return *this;
}

// Copies before freeing, so text may point into the string held now, and a failed malloc leaves
// the old text in place. An empty text is held as null.
void OwnedText::Set(const char* text) {
  char* copy = nullptr;
  if (text && *text) {
    size_t n = std::strlen(text) + 1;
    copy = static_cast<char*>(std::malloc(n));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text, n);
  }
  Free();
  text_ = copy;
}

void OwnedText::Free() { FreeString(&text_); }

namespace {

void SetFace(INTERFACEFONT& f, const char* face, int32_t size) {
  // Clearing the whole field keeps it terminated: strncpy stops one byte short of the end, so a
  // longer face name is cut.
  std::memset(f.face, 0, sizeof f.face);
  std::strncpy(f.face, face, sizeof f.face - 1);
  f.size = size;
}

std::unique_ptr<ENGINEPREFS>& Global() {
  static std::unique_ptr<ENGINEPREFS> prefs;
  return prefs;
}

}  // namespace

// Assigns into the existing object, so references to it stay valid. A field not named here keeps
// its old value, so a new setting needs its own line.
ENGINEPREFS& ENGINEPREFS::Reset() {
  unicodeOutlines = 1;
  antiAliasStrength = 50;
  painterOption1 = 1;
  snapDistance = 3;
  painterOption2 = 1;
  singleMasterView = 1;
  glyphPointOption = 1;
  epsScaleOption = 0;
  drawOnDIB = 1;
  painterOption3 = 1;
  altFirstBitmap = 1;
  hideHandleDots = 0;
  openContoursApart = 1;
  glyphOption1 = 0;
  painterOption4 = 0;
  glyphOption2 = 0;
  glyphOption3 = 0;
  painterOption5 = 0;
  showOtherMasters = 0;
  hintOption = 1;
  painterOption6 = 1;
  // Five bytes: the four letters and the terminator.
  std::memcpy(defaultVendorId, "LUMI", 5);
  value1 = 1000;
  value2 = -400;
  pointMarkSize = 8;
  value3 = 30;
  value4 = 30;
  value5 = 10;
  value6 = 60;
  value7 = 60;
  value8 = 20;
  value9 = 20;
  value10 = 250;
  value11 = 250;
  value12 = 2.0;
  value13 = 2.0;
  glyphOption4 = 1;
  value14 = 100;
  value114 = 100;
  value15 = 0;
  value115 = 0;
  glyphOrderOption = 0;
  optionFlags = 0x000009F3;
  // Rows pair with interfaceFonts by index. If kInterfaceFonts grew past the nine rows, the extra
  // ones would have a null face, which SetFace cannot copy.
  static const struct {
    const char* face;
    int32_t size;
  } kFonts[kInterfaceFonts] = {{"Small Fonts", 60},          {"Arial", 180},
                               {"Small Fonts", 60},          {"Small Fonts", 70},
                               {"Microsoft Sans Serif", 80}, {"Small Fonts", 60},
                               {"Microsoft Sans Serif", 70}, {"Microsoft Sans Serif", 70},
                               {"Microsoft Sans Serif", 70}};
  for (int i = 0; i < kInterfaceFonts; ++i) SetFace(interfaceFonts[i], kFonts[i].face, kFonts[i].size);
  cyrillicCharSetZero = 0;
  ownedText.Free();
  sfntOption1 = 1;
  sfntOption2 = 1;
  sfntOption3 = 1;
  sfntOption4 = 1;
  sfntOption5 = 0;
  value16 = 0;
  sfntOption6 = 1;
  keepDotNames = 0;
  sfntOption7 = 1;
  value42 = 1;
  value17 = 0;
  headerValue = 4;
  value20 = 15111;
  value18 = 1;
  value21 = 1;
  value22 = 1;
  value23 = 1;
  value24 = 1;
  value19 = 64;
  value41 = 2;
  value25 = 1;
  value26 = 1;
  value27 = 1;
  value28 = 1;
  value29 = 0;
  value30 = 1;
  value44 = 1;
  value51 = 1;
  value31 = 1;
  value32 = 0;
  value33 = 1;
  value46 = 1;
  value48 = 22;
  std::memset(codePageName, 0, sizeof codePageName);
  value50 = 2048;
  value34 = 0;
  value45 = 1;
  encodingLookup = 0;
  value35 = 1;
  value36 = 1;
  value47 = 0;
  value38 = 1;
  value43 = 0;
  value37 = 3;
  value39 = 2;
  value40 = 2;
  std::memset(templatePath, 0, sizeof templatePath);
  glyphSortMode = 1;
  penStyle1 = 1;
  penStyle2 = 2;
  colour1 = 0x808080;
  colour2 = 0x808040;
  colour3 = 0xFFF0FF;
  colour4 = 0xC0C0C0;
  colour5 = 0xC0C0FF;
  colour6 = 0x000000;
  colour7 = 0x8C8C8C;
  colour8 = 0x8C8C8C;
  colour9 = 0xE0E0E0;
  colour10 = 0x404040;
  colour11 = 0xC8C8C8;
  colour12 = 0xFF0000;
  colour13 = 0x0000FF;
  snapToNearestPoint = 0;
  swapLayerAdvances = 0;
  ttNameRecordMode = 0;
  readLayoutTables = 1;
  convertMorphTables = 1;
  morphToFeatures = 1;
  return *this;
}

// The reference holds until ReleaseEnginePrefs(); a call after that makes a new object.
ENGINEPREFS& EnginePrefs() {
  auto& p = Global();
  if (!p) p = std::make_unique<ENGINEPREFS>();
  return *p;
}

// Asks without creating, unlike EnginePrefs().
bool EnginePrefsExist() { return Global() != nullptr; }

void ReleaseEnginePrefs() {
  auto& p = Global();
  // FreeBuffer needs the object, so it runs before reset destroys it.
  if (p) p->FreeBuffer();
  p.reset();
}

// Goes through EnginePrefs(), like the functions below, so merely asking creates the preferences
// when there are none.
bool ShowOtherMasters() { return EnginePrefs().showOtherMasters != 0; }
bool EditSelectedCurves() { return EnginePrefs().glyphOption2 != 0; }
// The one switch among these that Reset turns on; the other yes-or-no answers are false after it.
bool DragFollowsHandles() { return EnginePrefs().glyphOption4 != 0; }
bool DragSnapsExactly() { return EnginePrefs().glyphOption3 != 0; }
int32_t ContourSnapDistance() { return EnginePrefs().snapDistance; }
bool SnapsToNearestPoint() { return EnginePrefs().snapToNearestPoint != 0; }
bool LayerSwapsAdvances() { return EnginePrefs().swapLayerAdvances != 0; }
