/*
 * Turns the action codes of the scanner's Step into reader events, one for each call of Next.
 * NextEvent keeps stepping until a code completes an event; text pieces, entity expansions and
 * character references gather in text_ first, and the code that ends them waits in pending_ for
 * the next call. Names and values stay in the scanner's buffers, which a later step may overwrite,
 * so what must live longer (open element names, parts of an entity declaration) is copied. A
 * declaration spans several codes: 8 or 9 opens it, 11 may add a public identifier, 10 or 12
 * stores it.
 */
#include "greyglyph/xml_reader.h"

#include "greyglyph/gg_error.h"

#include <utility>
#include <vector>

namespace gg {

namespace {

// Kept in current_ while the caller receives kEndElement, so that a pushed-back empty element can
// set emptyElement_ again.
constexpr int32_t kRawEmptyElement = 3;
constexpr int32_t kEntityParameter = 0;
constexpr int32_t kEntityGeneral = 1;

// Comments and processing instructions carry no action code, so text runs on across them:
// "a<!--x-->b" comes out as the one text "ab".
bool MergesIntoText(int32_t code) { return code == 5 || code == 15 || code == 19; }

ggString16 ToString16(const ggString32& s) {
  ggString16 out;
  out.AssignCodes(s.Data());
  return out;
}

}  // namespace

ggXmlReader::ggXmlReader() { scanner_.Reset(ggXmlScanner::kDocumentRow); }

void ggXmlReader::Reset() {
  current_ = -1;
  pending_ = -1;
  pushBack_ = false;
  entityKind_ = -1;
  scanner_.Reset(ggXmlScanner::kDocumentRow);
}

const ggString32& ggXmlReader::Value() const {
  return current_ == kText ? text_ : scanner_.ValueBuffer();
}

// Attributes, texts and entity events are passed over. When the answer is false the end event has
// been consumed; PushBack makes Next deliver it again.
bool ggXmlReader::NextStartElement() {
  for (;;) {
    const int32_t e = Next();
    if (e == kStartElement) return true;
    if (e == kEndElement || e == kEndOfInput) return false;
  }
}

int32_t ggXmlReader::Next() {
  try {
    return NextEvent();
  } catch (const error& e) {
    // Decoding failures know no position; the scanner does.
    if (e.Line() < 0) throw error(e.Code(), scanner_.Line(), scanner_.Column());
    throw;
  }
}

int32_t ggXmlReader::NextEvent() {
  // No step has been taken since the event, so the buffers still hold its name and value. The
  // element stack was changed at the first delivery and must not change twice.
  if (pushBack_) {
    pushBack_ = false;
    if (current_ == kRawEmptyElement) {
      emptyElement_ = true;
      return kEndElement;
    }
    return current_;
  }
  text_.Clear();
  bool inText = false;
  for (;;) {
    int32_t code;
    if (pending_ >= 0) {
      code = pending_;
      pending_ = -1;
    } else {
      code = scanner_.Step();
    }
    // In "ab<c" code 1 arrives while "ab" is held: the text goes out now and code 1 with the next
    // call, when the name buffer still holds "c".
    if (inText && !MergesIntoText(code)) {
      pending_ = code;
      return Return(kText);
    }
    switch (code) {
      case 0:
        return Return(kEndOfInput);
      case 1: {
        // Tested before the append, so 256 elements may be open at once and the 257th fails.
        if (elements_.Count() >= kMaxDepth) scanner_.Fail(ErrCode::kTooDeep);
        const int32_t row = elements_.Append(1);
        elements_.Row(row) = ToString16(scanner_.NameBuffer());
        return Return(kStartElement);
      }
      case 2:
        if (elements_.Count() == 0 || scanner_.NameBuffer().NotEquals(elements_.Last()->Data())) {
          scanner_.Fail(ErrCode::kEndTagMismatch);
        }
        elements_.RemoveLast();
        emptyElement_ = false;
        return Return(kEndElement);
      case kRawEmptyElement: {
        if (elements_.Count() == 0) scanner_.Fail(ErrCode::kEndTagMismatch);
        // An empty-element end has no name of its own: after <a b="1"/> the buffer holds "b", so
        // "a" comes back from the element stack.
        scanner_.NameBuffer().AssignUtf16(elements_.Last()->Data());
        elements_.RemoveLast();
        emptyElement_ = true;
        current_ = kRawEmptyElement;
        return kEndElement;
      }
      case 4:
        return Return(kAttribute);
      case 5:
        // Most texts come in one piece: taken over, not copied.
        if (text_.Length() == 0) {
          std::swap(text_, scanner_.ValueBuffer());
        } else {
          text_.AppendString(scanner_.ValueBuffer());
        }
        inText = true;
        continue;
      case 6:
        if (scanner_.ValueBuffer().NotEquals("1.0")) scanner_.Fail(ErrCode::kBadVersion);
        continue;
      case 7: {
        const ggString32& name = scanner_.ValueBuffer();
        // At most 255 characters, which with the closing zero just fill text8.
        if (name.Length() == 0 || name.Length() >= 256) scanner_.Fail(ErrCode::kBadEncoding);
        char text8[256];
        for (int32_t i = 0; i < name.Length(); ++i) {
          const int32_t c = name.Data()[i];
          text8[i] = c > 127 ? '?' : static_cast<char>(c);
        }
        text8[name.Length()] = 0;
        if (scanner_.Decoder() == nullptr || !scanner_.Decoder()->SelectEncoding(text8)) {
          scanner_.Fail(ErrCode::kBadEncoding);
        }
        continue;
      }
      case 8:
      case 9: {
        publicIdGiven_ = false;
        entityKind_ = code == 8 ? kEntityParameter : kEntityGeneral;
        entityName_.Clear();
        publicId_.Clear();
        scratch_.Clear();
        if (scanner_.Find(code == 8 ? ggXmlScanner::kParameter : ggXmlScanner::kGeneral, scanner_.NameBuffer())) {
          scanner_.Fail(code == 8 ? ErrCode::kParameterEntityTwice : ErrCode::kGeneralEntityTwice);
        }
        entityName_ = ToString16(scanner_.NameBuffer());
        continue;
      }
      case 10: {
        if (entityKind_ < 0) continue;
        ggXmlEntity entry;
        entry.name = entityName_;
        entry.text = scanner_.ValueBuffer();
        entry.hasText = true;
        scanner_.AddEntity(Table(), std::move(entry));
        entityKind_ = -1;
        continue;
      }
      case 11:
        if (entityKind_ < 0) continue;
        publicIdGiven_ = true;
        // The public identifier is read before the system identifier, so it waits here until code
        // 12 builds the entity.
        publicId_ = ToString16(scanner_.ValueBuffer());
        continue;
      case 12: {
        // A doctype's external identifier declares no entity.
        if (entityKind_ < 0) continue;
        const ggString32& value = scanner_.ValueBuffer();
        std::vector<char> ascii(static_cast<size_t>(value.Length()) + 1);
        bool wide = false;
        for (int32_t i = 0; i < value.Length(); ++i) {
          wide = wide || value.Data()[i] > 127;
          ascii[static_cast<size_t>(i)] = static_cast<char>(value.Data()[i]);
        }
        ascii[static_cast<size_t>(value.Length())] = 0;
        ggXmlEntity entry;
        entry.name = entityName_;
        entry.systemId.AssignAnsi(wide ? "" : ascii.data());
        if (publicIdGiven_) entry.publicId = publicId_;
        systemId_ = entry.systemId;
        scanner_.AddEntity(Table(), std::move(entry));
        entityKind_ = -1;
        scanner_.NameBuffer().AssignUtf16(entityName_.Data());
        return Return(publicIdGiven_ ? kPublicEntity : kSystemEntity);
      }
      case 14: {
        const ggXmlEntity* entity = scanner_.Find(ggXmlScanner::kParameter, scanner_.NameBuffer());
        if (entity == nullptr) scanner_.Fail(ErrCode::kUndeclaredEntity);
        if (!entity->hasText) return Return(kUnresolvedReference);
        // Code 14 comes before the ";" is read. The entity's text is worked off on top of the
        // waiting row, and only then is the ";" taken from the input below. Code 15 works the same
        // way.
        scanner_.OpenEntityText(ggXmlScanner::kParameterEntityRow, *entity);
        continue;
      }
      case 15: {
        const ggXmlEntity* entity = scanner_.Find(ggXmlScanner::kGeneral, scanner_.NameBuffer());
        // Looked up second, so a document's own declaration of a predefined name wins.
        if (entity == nullptr) entity = scanner_.Find(ggXmlScanner::kPredefined, scanner_.NameBuffer());
        if (entity == nullptr) scanner_.Fail(ErrCode::kUndeclaredEntity);
        if (!entity->hasText) {
          // The text gathered so far is handed out first, the reference with the next call.
          if (inText) {
            pending_ = code;
            return Return(kText);
          }
          return Return(kUnresolvedReference);
        }
        scanner_.OpenEntityText(ggXmlScanner::kContentEntityRow, *entity);
        // Set even if the replacement text is empty, so <a>&e;</a> then yields a text event of
        // length 0.
        inText = true;
        continue;
      }
      case 19:
        text_.Append(scanner_.CharRefValue());
        inText = true;
        continue;
      default:
        continue;
    }
  }
}

}  // namespace gg
