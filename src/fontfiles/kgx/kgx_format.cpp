/*
 * Maps the numeric keys of KGX text records to the matching string fields of FONTINFO through a
 * single switch.
 */
#include "fontfiles/kgx/kgx_format.h"

#include "outlinefont/records/font_info.h"

namespace kgx {

// Returns the address of the field's pointer, not the text, so a caller can read the string or put
// another in its place. The result points into info and lives no longer than it does.
char** InfoText(FONTINFO& info, uint16_t key) {
  switch (key) {
    case 1026: return &info.fontName;
    case 1046: return &info.version;
    case 1038: return &info.notice;
    case 1025: return &info.fullName;
    case 1027: return &info.familyName;
    case 1056: return &info.menuName;
    case 1092: return &info.appleName;
    case 1028: return &info.weightName;
    case 1065: return &info.widthName;
    case 1037: return &info.copyright;
    case 1039: return &info.copyrightOwner;
    case 1127: return &info.styleName;
    case 1059: return &info.infoText;
    // The twelve further names, in the order the record keeps them.
    case 1024: return &info.extraNames[0];
    // Keys and indices do not rise together (1137 is index 1, 1069 index 4), so the index cannot
    // be computed from the key.
    case 1137: return &info.extraNames[1];
    case 1139: return &info.extraNames[2];
    case 1140: return &info.extraNames[3];
    case 1069: return &info.extraNames[4];
    case 1070: return &info.extraNames[5];
    case 1061: return &info.extraNames[6];
    case 1062: return &info.extraNames[7];
    case 1063: return &info.extraNames[8];
    case 1064: return &info.extraNames[9];
    case 1128: return &info.extraNames[10];
    case 1129: return &info.extraNames[11];
    default: return nullptr;
  }
}

}  // namespace kgx
