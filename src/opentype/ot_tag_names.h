// Readable names of script, language-system and feature tags ("latn" is "Latin"), shared by
// the whole process and read from quoted, comma-ended fields.
#pragma once

#include "opentype/sfnt/ot_object.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

struct OT_TAGNAME {
  enum Kind : uint16_t { kScript = 1, kLanguage = 2, kFeature = 3 };
  static constexpr int32_t kNameLength = 63;

  OT_TAG tag;
  uint16_t kind;
  char name[kNameLength + 1];
};

// The process-wide table; Reset empties it.
class OT_TAGNAMES {
public:
  static OT_TAGNAMES& Get();
  void Reset() { records.clear(); }

  std::vector<OT_TAGNAME> records;
};

// Appends the records of the text: kind word, name and tag, up to "END" or the end.
void OT_ReadTagNames(std::istream& in);
// The first record's name for the tag and kind, cut to outSize - 1 characters; false (out
// untouched) when there is none.
bool OT_TagName(const OT_TAG* tag, int32_t kind, char* out, int32_t outSize);
// One field up to its comma: the text between its first two double quotes, at most size - 1
// characters, into out (left as it was without a quote). Returns the comma, or EOF.
int32_t OT_ReadQuotedField(std::istream& in, char* out, int32_t size);
