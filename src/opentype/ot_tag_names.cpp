/*
 * Loads names for script, language and feature tags from comma-separated quoted fields, ordered
 * kind, name, tag, and looks them up by kind and tag. Reading appends to one shared table, so a
 * lookup finds only records loaded before it.
 */
#include "opentype/ot_tag_names.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <string>
#include <strings.h>

OT_TAGNAMES& OT_TAGNAMES::Get() {
  static OT_TAGNAMES table;
  return table;
}

int32_t OT_ReadQuotedField(std::istream& in, char* out, int32_t size) {
  std::string text;
  int c = EOF;
  while (text.size() < 255 && (c = in.get()) != EOF && c != ',') text += static_cast<char>(c);
  if (text.size() >= 255) c = in.get();
  // Text outside the quotes, line breaks included, is dropped. Without a quote, out stays
  // untouched, so callers zero their buffers first.
  const size_t quote = text.find('"');
  if (quote != std::string::npos && out && size > 0) {
    std::string value = text.substr(quote + 1);
    value = value.substr(0, value.find('"'));
    const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = 0;
  }
  return c;
}

void OT_ReadTagNames(std::istream& in) {
  // A stream set to throw ends the load here; records already appended stay.
  try {
    for (;;) {
      char kind[129] = {};
      const int32_t end = OT_ReadQuotedField(in, kind, sizeof kind);
      if (!*kind || std::strcmp(kind, "END") == 0) return;
      uint16_t k = 0;
      if (strcasecmp(kind, "SCRIPT") == 0) k = OT_TAGNAME::kScript;
      else if (strcasecmp(kind, "LANGUAGE") == 0) k = OT_TAGNAME::kLanguage;
      else if (strcasecmp(kind, "FEATURE") == 0) k = OT_TAGNAME::kFeature;
      // Only this one field is skipped, so the following fields are tried as kinds until a known
      // one turns up.
      if (!k) {
        if (end == EOF) return;
        continue;
      }
      OT_TAGNAME record{};
      record.kind = k;
      OT_ReadQuotedField(in, record.name, sizeof record.name);
      char tag[16] = {};
      OT_ReadQuotedField(in, tag, sizeof tag);
      OT_TAG::Set(record.tag, tag);
      OT_TAGNAMES::Get().records.push_back(record);
    }
  } catch (const std::ios_base::failure&) {
  }
}

bool OT_TagName(const OT_TAG* tag, int32_t kind, char* out, int32_t outSize) {
  if (!tag) return false;
  // The earliest record wins among duplicates; a null out merely tests for a match.
  for (const OT_TAGNAME& r : OT_TAGNAMES::Get().records) {
    if (r.kind != kind || r.tag != *tag) continue;
    if (out && outSize > 0) {
      const size_t n = std::min(std::strlen(r.name), static_cast<size_t>(outSize - 1));
      std::memcpy(out, r.name, n);
      out[n] = 0;
    }
    return true;
  }
  return false;
}
