/*
 * Answers the questions the metrics writers have in common: which encoding applies, which code
 * each character gets, in what order characters go out and what names are shown. AssignCodes
 * matches a FONTMETRICS against an encoding and returns the result in both directions, by code and
 * by entry. The finished bytes are built in memory and reach the disk through WriteWhole.
 */
#include "fontfiles/metrics/metrics_writing.h"

#include <algorithm>
#include <cstring>

#include "outlinefont/font/font.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/name_text.h"
#include "platform/core/file.h"

namespace metrics_writing {

bool StandardEncodingChosen(const FONTMETRICS& m, int32_t flags) {
  if (m.info.windowsCharSet != 0) return false;
  const int32_t choice = flags & 3;
  return choice == 1 || (choice == 2 && (m.encodingId == 1 || m.encodingId == 2));
}

void FillFromDefaultCodePage(ENCODING& encoding) {
  encoding.Clear();
  FillEncodingFromCodePage(1, &encoding, nullptr);
}

CodeAssignment AssignCodes(const FONTMETRICS& m, const ENCODING& working) {
  CodeAssignment a;
  a.entryOfCode.fill(-1);
  const size_t n = static_cast<size_t>(m.CharacterCount());
  a.used.assign(n, 0);
  a.lastCode.assign(n, -1);
  for (int32_t code = 0; code < 256; ++code) {
    const char* name = working.NameAt(code);
    if (!name || !*name) continue;
    const int32_t i = m.FindCharMetrics(name);
    if (i < 0) continue;
    // A name may stand at several codes. With "space" at 32 and 160 both codes lead to the same
    // entry, and lastCode ends at 160 because the codes go upwards.
    a.entryOfCode[static_cast<size_t>(code)] = i;
    a.used[static_cast<size_t>(i)] = 1;
    a.lastCode[static_cast<size_t>(i)] = code;
  }
  for (int32_t i = 0; i < m.CharacterCount(); ++i) {
    const POINTGROUP* c = m.Character(i);
    if (a.used[static_cast<size_t>(i)] || !c || !c->name || IsNotdef(c->name)) continue;
    int32_t code = -1;
    // Codes above 255 have no slot in entryOfCode. A code accepted here replaces whatever entry
    // the first pass stored there.
    if (!FindStringInArray(working.Names(), c->name, code) || code > 255) continue;
    a.entryOfCode[static_cast<size_t>(code)] = i;
    a.used[static_cast<size_t>(i)] = 1;
    a.lastCode[static_cast<size_t>(i)] = code;
  }
  return a;
}

std::vector<int32_t> SortedEntries(const FONTMETRICS& m) {
  std::vector<int32_t> order(static_cast<size_t>(m.CharacterCount()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  // The stable sort keeps characters that compare equal in index order, so the same metrics come
  // out in the same order each time.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return m.CompareCharMetrics(a, b) < 0; });
  return order;
}

bool IsNotdef(const char* name) { return name && std::strcmp(name, ".notdef") == 0; }

namespace {
bool Set(const char* s) { return s && *s; }
}  // namespace

const char* FamilyName(const FONTINFO& info) {
  if (Set(info.familyName)) return info.familyName;
  if (Set(info.extraNames[0])) return info.extraNames[0];
  return nullptr;
}

std::string MenuName(const FONTINFO& info, int32_t n) {
  const char* name = "Untitled";
  for (const char* s : {static_cast<const char*>(info.menuName), FamilyName(info), static_cast<const char*>(info.fontName)})
    if (Set(s)) {
      name = s;
      break;
    }
  return AbbreviateFontName(name, n);
}

std::string PostScriptName(const FONTINFO& info) {
  if (Set(info.fontName)) return info.fontName;
  if (const char* f = FamilyName(info)) return f;
  return "Untitled";
}

int32_t WriteWhole(const std::string& path, std::string_view bytes) {
  try {
    plat::ReplaceFileAtomically(path, bytes);
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

void ByteWriter::Text(std::string_view text, size_t n) {
  // A field of no bytes must stop here, since n - 1 below would wrap to a huge size.
  if (n == 0) return;
  // One byte is kept for the terminator: "Weight" in a field of 4 becomes "Wei" and a zero.
  const size_t k = std::min(text.size(), n - 1);
  bytes.append(text.substr(0, k));
  Zeros(n - k);
}

}  // namespace metrics_writing
