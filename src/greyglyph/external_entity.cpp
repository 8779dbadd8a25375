/*
 * Fills in the replacement text of external entities by running each entity file through a scanner
 * of its own. LoadDocumentEntities pulls a document's events, and at each external entity
 * declaration opens the named file and hands its decoder to LoadMatchingEntities. That searches
 * the reader's general and parameter tables for entries still without text, and LoadEntityText
 * scans the file and moves the result into the entry.
 */
#include "greyglyph/external_entity.h"

#include "greyglyph/gg_error.h"
#include "greyglyph/gg_stream.h"
#include "greyglyph/gg_uri.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_scanner.h"

#include <cstdlib>

namespace gg {

namespace {

constexpr int32_t kEncodingValue = 7;
constexpr int32_t kMaxEncodingName = 255;

void SelectEntityEncoding(ggXmlScanner& scanner, ggXmlDecoder& decoder) {
  const ggString32& value = scanner.ValueBuffer();
  // Checked before ToAscii, since name has room for 255 characters and the terminator; a value of
  // 256 is refused here.
  if (value.Length() > kMaxEncodingName) scanner.Fail(ErrCode::kBadEntityEncoding);
  char name[kMaxEncodingName + 1];
  if (value.ToAscii(name) == 0 || !decoder.SelectEncoding(name)) scanner.Fail(ErrCode::kBadEntityEncoding);
}

bool PublicIdsMatch(const ggString16& a, const ggString16& b) {
  // Two empty identifiers match, one empty and one filled do not: counts of 0 and 12 give false.
  if (a.UnitCount() == 0 || b.UnitCount() == 0) return a.UnitCount() == b.UnitCount();
  return a.Equals(b.Data());
}

void LoadTable(std::vector<ggXmlEntity>& table, const std::string& systemId8, const ggString16& publicId16,
               ggXmlDecoder& decoder) {
  for (ggXmlEntity& entry : table) {
    if (entry.hasText || !entry.systemId.Equals(systemId8.c_str())) continue;
    if (!PublicIdsMatch(entry.publicId, publicId16)) continue;
    LoadEntityText(entry, decoder);
  }
}

}  // namespace

void LoadEntityText(ggXmlEntity& entry, ggXmlDecoder& decoder) {
  ggXmlScanner scanner(&decoder);
  try {
    scanner.Reset(ggXmlScanner::kExternalEntityRow);
    for (;;) {
      const int32_t code = scanner.Step();
      if (code == 0) break;
      if (code == kEncodingValue) SelectEntityEncoding(scanner, decoder);
    }
  } catch (const error& e) {
    // Decoding failures know no position; the scanner does.
    if (e.Line() < 0) throw error(e.Code(), scanner.Line(), scanner.Column());
    throw;
  }
  // Reached only when the scan ended without an error, so a failed load leaves the entry's text
  // and hasText as they were.
  int32_t length = 0;
  int32_t* text = scanner.ValueBuffer().Detach(&length);
  entry.text.Attach(text, length);
  entry.hasText = true;
}

void LoadMatchingEntities(ggXmlReader& reader, const std::string& systemId8, const ggString16& publicId16,
                          ggXmlDecoder& decoder) {
  LoadTable(reader.Scanner().Entities(ggXmlScanner::kGeneral), systemId8, publicId16, decoder);
  LoadTable(reader.Scanner().Entities(ggXmlScanner::kParameter), systemId8, publicId16, decoder);
}

void LoadDocumentEntities(const std::string& path) {
  const ggUri base(path);
  FileStream stream;
  stream.Open(path);
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  for (;;) {
    const int32_t event = reader.Next();
    if (event == ggXmlReader::kEndOfInput) break;
    if (event != ggXmlReader::kSystemEntity && event != ggXmlReader::kPublicEntity) continue;
    // Kept as declared because the tables are searched by it; only the path to open is resolved
    // against the document.
    const std::string systemId = reader.SystemId().ToPlatformString();
    ggUri resolved;
    base.Resolve(resolved, systemId);
    FileStream file;
    file.Open(resolved.GetText());
    ggXmlDecoder fileDecoder(&file);
    LoadMatchingEntities(reader, systemId, reader.PublicId(), fileDecoder);
  }
}

}  // namespace gg
