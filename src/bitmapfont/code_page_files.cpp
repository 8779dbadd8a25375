// Code pages from files: the ".cpg" files come through the program's one code-page reader;
// "CHARMAP" files are read here.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "bitmapfont/code_pages.h"
#include "bitmapfont/data_files.h"
#include "foundation/data_folders.h"
#include "foundation/text_utils.h"
#include "outlinefont/code_page.h"

namespace {

// The bitmap font's copy of a code page the outline font's reader holds.
std::unique_ptr<CCodePage> CopyCodePage(const CODEPAGE& source) {
  auto page = std::make_unique<CCodePage>(source.Name());
  if (source.Group()[0] && std::strncmp(source.Name(), source.Group(), std::strlen(source.Group())) != 0)
    page->SetGroup(source.Group());
  for (const std::string& alias : source.aliases) page->AddAlias(alias.c_str());
  page->SetScript(source.macScript);
  page->SetPCLSymbolSet(source.pclSymbolSet);
  // The bitmap font keeps 16-bit values: unmapped bytes and values beyond 0xFFFF have none.
  for (int32_t c = 0; c < 256; ++c) {
    const int32_t v = source.main.codes[c];
    page->SetUnicode(c, v >= 0 && v <= 0xFFFF ? static_cast<uint16_t>(v) : uint16_t{0xFFFF});
  }
  return page;
}

}  // namespace

void CodePageArray::AddLoadedCodePages() {
  for (int32_t i = 0; i < GetCodePageCount(); ++i) {
    const CODEPAGE* source = GetCodePageEntry(i);
    if (!source || FindByName(source->Name(), false) != -1) continue;
    Insert(CopyCodePage(*source).release());
  }
}

// Files are read in the listing's order and the first of a name stays: a later file whose
// name is already known (as a name, an alias or in letters and digits) is passed over.
void CodePageArray::LoadFolder(const std::string& folder) {
  const std::string base = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "codepage";
  for (const std::string& file : ListFolderFiles(base, "*.cpg")) {
    CODEPAGE source;
    if (!source.Read(file) || FindByName(source.Name(), false) != -1) continue;
    Insert(CopyCodePage(source).release());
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
