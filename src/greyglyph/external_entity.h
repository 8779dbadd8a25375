// Replacement texts of external parsed entities, read from the files their system identifiers
// name. The XML reader declares such entities without a text; these fill it in.
#pragma once

#include "greyglyph/gg_string.h"

#include <string>

namespace gg {

class ggXmlDecoder;
class ggXmlReader;
struct ggXmlEntity;

namespace ErrCode {
inline constexpr int32_t kBadEntityEncoding = 20501;
}  // namespace ErrCode

// The entity file from its first byte: an optional text declaration, whose encoding takes
// over the decoding of the rest, then the text.
void LoadEntityText(ggXmlEntity& entry, ggXmlDecoder& decoder);
// Every declared entity still without text whose identifiers match, general ones first. An
// empty public identifier counts as none.
void LoadMatchingEntities(ggXmlReader& reader, const std::string& systemId8, const ggString16& publicId16,
                          ggXmlDecoder& decoder);
// Reads the document and loads the files of the entities it declares, found relative to the
// document. The texts go with the reader: nothing is kept.
void LoadDocumentEntities(const std::string& path);

}  // namespace gg
