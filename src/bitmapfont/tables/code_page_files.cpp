// Code pages from files: the ".cpg" files of the codepage folders and "CHARMAP" files.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/data_files.h"
#include "foundation/data_folders.h"
#include "foundation/text_utils.h"

namespace {

constexpr int32_t kCpgLineLength = 259;

// Bytes 128 to 255 count as blanks here, as they did in the files' first readers.
const char* SkipSignedBlanks(const char* p) {
  while (*p && static_cast<signed char>(*p) <= 32) ++p;
  return p;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

void CCodePage::ReadBody(std::istream& in) {
  char line[kCpgLineLength + 1];
  while (in) {
    ReadTextLine(in, line, kCpgLineLength);
    const char* p = line;
    while (*p >= 1 && *p <= 32) ++p;
    if (StartsWith(p, "%!AKA:")) {
      std::string alias(SkipSignedBlanks(p + 6));
      AddAlias(alias.substr(0, kNameSize - 1).c_str());
    } else if (StartsWith(p, "%!Macintosh Script:")) {
      p += 19;
      if (int64_t script; ScanInteger(p, 10, script) && script >= INT32_MIN && script <= INT32_MAX)
        SetScript(static_cast<int32_t>(script));
    } else if (StartsWith(p, "%%GROUP:")) {
      SetGroup(p + 8);
    } else if (StartsWith(p, "%%PCLSet:")) {
      SetPCLSymbolSet(p + 9);
    } else if (*p == '%' || *p == '#') {
      continue;
    } else {
      int64_t code, value;
      if (!ScanInteger(p, 0, code) || !ScanInteger(p, 0, value)) continue;
      if (code < 0 || code > 255 || value > 0xFFFF) continue;
      SetUnicode(static_cast<int32_t>(code), static_cast<uint16_t>(value));
    }
  }
}

// Files are read in the listing's order and the first of a name stays: a later file whose
// name is already known (as a name, an alias or in letters and digits) is passed over.
void CodePageArray::LoadFolder(const std::string& folder) {
  const std::string base = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "codepage";
  static const char kHeader[] = "%%KORVANE CODEPAGE:";
  for (const std::string& file : ListFolderFiles(base, "*.cpg")) {
    std::ifstream in(file, std::ios::binary);
    char line[kCpgLineLength + 1];
    ReadTextLine(in, line, kCpgLineLength);
    const char* semicolon = std::strchr(line, ';');
    if (!StartsWith(line, kHeader) || !semicolon) continue;
    const std::string name = std::string(SkipSignedBlanks(semicolon + 1)).substr(0, 255);
    if (FindByName(name.c_str(), false) != -1) continue;
    auto page = std::make_unique<CCodePage>(name.c_str());
    page->ReadBody(in);
    Insert(page.release());
  }
}

namespace {

// The next token of a CHARMAP line, up to a separator or an angle bracket.
bool NextToken(const char*& p, std::string& token) {
  static const char kSeparators[] = " <>\t\r\n";
  while (*p && std::strchr(kSeparators, *p)) ++p;
  if (!*p) return false;
  const size_t n = std::strcspn(p, kSeparators);
  token.assign(p, n);
  p += n;
  return true;
}

// A name after a keyword: from the first character that is no separator up to an angle bracket.
bool NextName(const char*& p, std::string& name) {
  while (*p && std::strchr(" <>\t\r\n", *p)) ++p;
  if (!*p) return false;
  const size_t n = std::strcspn(p, "<>\r\n");
  name.assign(p, n);
  p += n;
  return true;
}

}  // namespace

int32_t CodePageArray::LoadCharmapFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ReportMissingDataFile(path);
    return SetDefaults();
  }
  std::unique_ptr<CCodePage> pending;
  char line[256];
  while (in) {
    ReadTextLine(in, line, 254);
    const char* p = line;
    std::string keyword, value;
    if (!NextToken(p, keyword)) continue;
    if (keyword == "CHARMAP") {
      NextName(p, value);
      pending = std::make_unique<CCodePage>(value.c_str());
    } else if (keyword == "AKA" && pending) {
      if (NextName(p, value)) pending->AddAlias(value.c_str());
    } else if (keyword == "SCRIPT_ID" && pending) {
      int script;
      if (NextToken(p, value) && std::sscanf(value.c_str(), "%d", &script) == 1) pending->SetScript(script);
    } else if (keyword == "DATA" && pending) {
      while (in) {
        ReadTextLine(in, line, 254);
        if (std::strcmp(line, "ENDDATA") == 0) break;
        const char* q = line;
        int64_t code, unicode;
        if (!ScanInteger(q, 0, code) || !ScanInteger(q, 0, unicode)) continue;
        if (code >= 0 && code < 256) pending->SetUnicode(static_cast<int32_t>(code), static_cast<uint16_t>(unicode));
      }
      Insert(pending.release());
    }
  }
  return SetDefaults();
}
