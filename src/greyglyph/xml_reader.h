// The pull reader of Greyglyph XML: start, attribute, text and end events one at a time, with
// end tags checked, entities expanded and one event of push-back.
#pragma once

#include "greyglyph/gg_array.h"
#include "greyglyph/gg_string.h"
#include "greyglyph/xml_scanner.h"

#include <cstdint>

namespace gg {

class ggXmlReader {
public:
  enum Event : int32_t {
    kEndOfInput = 0,
    kStartElement = 1,
    kEndElement = 2,
    kAttribute = 4,
    kText = 5,
    kSystemEntity = 16,
    kPublicEntity = 17,
    kUnresolvedReference = 18,
  };
  static constexpr int32_t kMaxDepth = 256;

  ggXmlReader();
  ggXmlReader(const ggXmlReader&) = delete;
  ggXmlReader& operator=(const ggXmlReader&) = delete;

  void AttachDecoder(ggXmlDecoder* decoder) { scanner_.SetDecoder(decoder); }
  void Reset();
  int32_t Next();
  bool NextStartElement();
  void PushBack() { pushBack_ = true; }

  const ggString32& Name() const { return scanner_.NameBuffer(); }
  const ggString32& Value() const;
  int32_t CurrentEvent() const { return current_; }
  bool IsEmptyElement() const { return emptyElement_; }
  int32_t Depth() const { return elements_.Count(); }
  // Identifiers of the external entity the last event 16 or 17 declared.
  const ggString16& SystemId() const { return systemId_; }
  const ggString16& PublicId() const { return publicId_; }
  ggXmlScanner& Scanner() { return scanner_; }
  // Bytes of the document not read yet: what readers build from the rest is paid from them.
  int64_t BytesLeft() const { return scanner_.Decoder() != nullptr ? scanner_.Decoder()->BytesLeft() : 0; }

private:
  int32_t NextEvent();
  int32_t Return(int32_t code) { return current_ = code; }
  ggXmlScanner::EntityTable Table() const {
    return entityKind_ == 0 ? ggXmlScanner::kParameter : ggXmlScanner::kGeneral;
  }

  int32_t current_ = -1;
  int32_t pending_ = -1;
  bool pushBack_ = false;
  ggString16 entityName_;
  ggString16 publicId_;
  ggString16 systemId_;
  ggString16 scratch_;
  ggString32 text_;
  int32_t entityKind_ = -1;
  bool publicIdGiven_ = false;
  bool emptyElement_ = false;
  ggArray<ggString16> elements_;
  ggXmlScanner scanner_;
};

}  // namespace gg
