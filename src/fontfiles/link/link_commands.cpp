// The numbered commands of the link, each its request and the reading of its reply.
#include <algorithm>
#include <cstring>
#include <new>

#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_reply.h"
#include "fontfiles/link/link_session.h"
#include "fontfiles/link/link_payload.h"

using namespace linkreply;

namespace {

// Commands whose reply is one int32 after the status.
int32_t AskInt(LinkSession* s, int32_t command, std::initializer_list<int32_t> args, int32_t* out) {
  if (!out) return LINK_FAILED;
  return Run(
      s, command, [&](LStream& r) { for (int32_t a : args) r.WriteInt32(a); },
      [&](LStream& a) {
        // A refusal leaves *out as the caller set it.
        if (!StatusOk(a)) return LINK_FAILED;
        a.ReadInt32(*out);
        return 0;
      });
}

// Sends int32 arguments for commands whose answer carries no value. Unlike AskInt it does not
// check the status here.
int32_t Tell(LinkSession* s, int32_t command, std::initializer_list<int32_t> args) {
  return Run(s, command, [&](LStream& r) { for (int32_t a : args) r.WriteInt32(a); }, NotRead);
}

void WriteHandles(LStream& r, const LinkGlyphList* list) {
  const int32_t n = LinkGlyphListCount(list);
  r.WriteInt32(n);
  for (int32_t i = 0; i < n; ++i) {
    const LinkGlyph* h = LinkGlyphListAt(list, i);
    // A null handle still gets its call, with a null glyph, so that the number of calls agrees
    // with the count written above.
    LinkWriteGlyph(h ? h->glyph : nullptr, r, 0);
  }
}

// The (index, name) entries of command 3 for the handles in order, while both last.
void ReadAddedGlyphs(LStream& a, LinkGlyph* const* handles, int32_t n) {
  // The second argument of ReadCount is the least size of an entry in bytes: 8 here for an index
  // and a name with its length, 4 elsewhere for an int32, 1 for a byte.
  const int32_t r = ReadCount(a, 8);
  for (int32_t k = 0; k < r; ++k) {
    int32_t index;
    a.ReadInt32(index);
    char name[256];
    ReadText(a, name, sizeof name);
    // An entry beyond the handles is dropped only after its index and name were read, which leaves
    // the stream at the start of the next entry.
    if (k >= n) continue;
    if (LinkGlyph* h = handles[k]) {
      h->index = index;
      if (h->glyph) h->glyph->SetName(name, true);
    }
  }
}

// n download payloads into out; with stopAtEmpty a payload without glyph ends it with 133.
int32_t ReadDownloads(LStream& a, int32_t n, LinkGlyph** out, const int32_t* indices, int32_t first,
                      bool stopAtEmpty) {
  for (int32_t i = 0; i < n; ++i) {
    GLYPH* glyph = nullptr;
    int16_t box[4] = {0, 0, 0, 0};
    const LinkPayload got = ReadGlyphPayload(a, &glyph, box);
    if (got == LinkPayload::bad) return LINK_FAILED;
    if (got == LinkPayload::empty) {
      if (stopAtEmpty) return LINK_FAILED;
      // out[i] keeps the null that Command2 put there, so later glyphs still land at their own
      // positions.
      continue;
    }
    auto* h = new (std::nothrow) LinkGlyph{glyph, indices ? indices[i] : first + i, {box[0], box[1], box[2], box[3]}};
    if (!h) {
      // The glyph has no handle to own it yet, so it is deleted here. Handles made earlier stay in
      // out for the caller, also when a bad payload ends the loop.
      delete glyph;
      return LINK_NO_MEMORY;
    }
    out[i] = h;
  }
  return 0;
}

// The common body of the three forms of command 2. The glyph numbers come from indices or, when
// that is null, count up from first: first 10 and n 3 ask for 10, 11 and 12. out needs room for n
// handles.
int32_t Command2(LinkSession* s, int32_t font, const int32_t* indices, int32_t first, int32_t n, int32_t em,
                 LinkGlyph** out, bool stopAtEmpty) {
  if (!out || n < 0 || (!indices && n > 0 && first < 0)) return LINK_FAILED;
  // Cleared before the exchange, so that after a failure the entries that are not null are the
  // handles really made.
  std::fill(out, out + n, nullptr);
  return Run(
      s, 2,
      [&](LStream& r) {
        r.WriteInt32(font);
        r.WriteInt32(n);
        r.WriteInt32(em);
        for (int32_t i = 0; i < n; ++i) r.WriteInt32(indices ? indices[i] : first + i);
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        return ReadDownloads(a, n, out, indices, first, stopAtEmpty);
      });
}

}  // namespace

int32_t LinkCommand1(LinkSession* s, int32_t font, int32_t index, int32_t em, const GLYPH* glyph) {
  return Run(
      s, 1,
      [&](LStream& r) {
        r.WriteInt32(font);
        r.WriteInt32(index);
        r.WriteInt32(em);
        LinkWriteGlyph(glyph, r, em);
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        int32_t placed;
        a.ReadInt32(placed);
        // The editor answers with the index it used, and any index but the requested one counts as
        // a failure despite the good status.
        return placed == index ? 0 : LINK_FAILED;
      });
}

int32_t LinkCommand2(LinkSession* s, int32_t font, int32_t index, int32_t em, LinkGlyph** out) {
  return Command2(s, font, &index, 0, 1, em, out, true);
}

int32_t LinkCommand2Range(LinkSession* s, int32_t font, int32_t first, int32_t n, int32_t em, LinkGlyph** out) {
  return Command2(s, font, nullptr, first, n, em, out, true);
}

// Unlike the single and range forms, this one goes on past an empty payload: if the second of
// three indices has no glyph, out holds a handle, null and a handle, and the result is 0.
int32_t LinkCommand2List(LinkSession* s, int32_t font, const int32_t* indices, int32_t n, int32_t em,
                         LinkGlyph** out) {
  // Command2 takes null indices for a range, so without this test it would ask for glyphs 0 to n -
  // 1.
  if (!indices && n > 0) return LINK_FAILED;
  return Command2(s, font, indices, 0, n, em, out, false);
}

int32_t LinkCommand3(LinkSession* s, int32_t font, LinkGlyph* handle, uint8_t replace, uint8_t second, int32_t em,
                     int32_t* index) {
  if (!handle || !index) return LINK_FAILED;
  *index = -1;
  return Run(
      s, 3,
      [&](LStream& r) {
        r.WriteInt32(font);
        r.WriteInt8(replace);
        r.WriteInt8(second);
        r.WriteInt32(em);
        r.WriteInt32(1);
        LinkWriteGlyph(handle->glyph, r, em);
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        // A good reply that does not list exactly one glyph still gives 0. *index then stays -1,
        // so callers have to look at it as well as at the result.
        if (ReadCount(a, 8) != 1) return 0;
        int32_t added;
        a.ReadInt32(added);
        char name[256];
        ReadText(a, name, sizeof name);
        // The index and name reported by the editor are copied into the handle, so that it agrees
        // with the font over there.
        handle->index = *index = added;
        if (handle->glyph) handle->glyph->SetName(name, true);
        return 0;
      });
}

int32_t LinkCommand3List(LinkSession* s, int32_t font, LinkGlyphList* list, uint8_t replace, uint8_t second,
                         int32_t em) {
  if (!list) return LINK_FAILED;
  return Run(
      s, 3,
      [&](LStream& r) {
        r.WriteInt32(font);
        r.WriteInt8(replace);
        r.WriteInt8(second);
        r.WriteInt32(em);
        WriteHandles(r, list);
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        // ItemAt counts from 1, so this is the address of the first handle. An empty list has no
        // first item and passes null together with a count of 0.
        ReadAddedGlyphs(a, LinkGlyphListCount(list) ? list->items.ItemAt(1) : nullptr, LinkGlyphListCount(list));
        return 0;
      });
}

int32_t LinkCommand4(LinkSession* s, int32_t font, const char* name, int32_t* index) {
  if (!name) return LINK_FAILED;
  return LinkCommand4List(s, font, 1, &name, index);
}

int32_t LinkCommand4List(LinkSession* s, int32_t font, int32_t n, const char* const* names, int32_t* indices) {
  if (!names || !indices || n < 0) return LINK_FAILED;
  // Set first, so that no entry passes for glyph 0 when the exchange fails.
  std::fill(indices, indices + n, -1);
  return Run(
      s, 4,
      [&](LStream& r) {
        r.WriteInt32(font);
        r.WriteInt32(n);
        for (int32_t i = 0; i < n; ++i) r.WriteSizedString(names[i]);
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        // The reply has no count of its own, so the bytes left are measured against n: 3 names
        // need 12. The product is formed in 64 bits because n * 4 would overflow an int32 from
        // 536870912 on.
        if (int64_t{n} * 4 > Left(a)) Refuse();
        for (int32_t i = 0; i < n; ++i) a.ReadInt32(indices[i]);
        return 0;
      });
}

int32_t LinkCommand5(LinkSession* s, int32_t a, int32_t b) { return Tell(s, 5, {a, b}); }
int32_t LinkCommand6(LinkSession* s, int32_t value, int32_t* out) { return AskInt(s, 6, {value}, out); }
int32_t LinkCommand7(LinkSession* s, int32_t a, int32_t b) { return Tell(s, 7, {a, b}); }
int32_t LinkCommand8(LinkSession* s, int32_t* count) { return AskInt(s, 8, {}, count); }
int32_t LinkCommand9(LinkSession* s, int32_t* out) { return AskInt(s, 9, {}, out); }
int32_t LinkCommand10(LinkSession* s, int32_t value) { return Tell(s, 10, {value}); }
int32_t LinkCommand11(LinkSession* s, int32_t font) { return Tell(s, 11, {font}); }
int32_t LinkCommand12(LinkSession* s, int32_t* font) { return AskInt(s, 12, {}, font); }

int32_t LinkCommand13(LinkSession* s, int32_t font, int32_t key, int32_t index, int32_t size, char* text) {
  if (!text || size <= 0) return LINK_FAILED;
  // Emptied before the exchange, so a refused query reads as an empty text.
  // CKorvaneFontListSource::Fill depends on this, as it does not look at the result.
  text[0] = 0;
  return Run(
      s, 13, [&](LStream& r) { for (int32_t v : {font, key, index}) r.WriteInt32(v); },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        // At most 1024 bytes of the caller's buffer are used, however large size is.
        ReadText(a, text, std::min(size, 1024));
        return 0;
      });
}

int32_t LinkCommand14(LinkSession* s, int32_t font, int32_t key, int32_t index, const char* text) {
  return Run(
      s, 14,
      [&](LStream& r) {
        for (int32_t v : {font, key, index}) r.WriteInt32(v);
        r.WriteSizedString(text);
      },
      NotRead);
}

int32_t LinkCommand15(LinkSession* s, int32_t font, int32_t key, int32_t index, int32_t* value) {
  return AskInt(s, 15, {font, key, index}, value);
}

int32_t LinkCommand16(LinkSession* s, int32_t font, int32_t key, int32_t index, int32_t value) {
  return Tell(s, 16, {font, key, index, value});
}

int32_t LinkCommand17(LinkSession* s, int32_t font, int32_t* count) { return AskInt(s, 17, {font}, count); }

int32_t LinkCommand18(LinkSession* s, int32_t a, int32_t b, int32_t c, int32_t d, int32_t* n,
                      std::vector<int32_t>* values) {
  if (!n || !values) return LINK_FAILED;
  return Run(
      s, 18, [&](LStream& r) { for (int32_t v : {a, b, c, d}) r.WriteInt32(v); },
      [&](LStream& reply) {
        if (!StatusOk(reply)) return LINK_FAILED;
        const int32_t count = ReadCount(reply, 4);
        values->assign(static_cast<size_t>(count), 0);
        for (int32_t& v : *values) reply.ReadInt32(v);
        *n = count;
        return 0;
      });
}

int32_t LinkCommand19(LinkSession* s, int32_t font, LinkGlyph* handle) {
  if (!handle || !handle->glyph) return LINK_FAILED;
  return Run(
      s, 19,
      [&](LStream& r) {
        r.WriteInt32(font);
        r.WriteSizedString(handle->glyph->Name());
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        const int32_t n = ReadCount(a, 4);
        if (n > 0) {
          // The codes are read into a local vector before the old ones are cleared, so a reply
          // that breaks off cannot leave the glyph half filled. A count of 0 keeps the old codes.
          std::vector<int32_t> codes(static_cast<size_t>(n));
          for (int32_t& c : codes) a.ReadInt32(c);
          handle->glyph->ClearUnicodes();
          for (int32_t c : codes) handle->glyph->AddUnicode(static_cast<uint32_t>(c));
        }
        return 0;
      });
}

int32_t LinkCommand21(LinkSession* s, int32_t font, int32_t* table) {
  if (!table) return LINK_FAILED;
  // The table needs room for 65536 entries, one for each 16-bit code. Codes the reply does not
  // mention stay at -1.
  std::fill(table, table + 65536, -1);
  return Run(
      s, 21,
      [&](LStream& r) {
        // The font number goes out lowest byte first: 258 becomes 2, 1, 0, 0.
        const uint8_t raw[4] = {static_cast<uint8_t>(font), static_cast<uint8_t>(font >> 8),
                                static_cast<uint8_t>(font >> 16), static_cast<uint8_t>(font >> 24)};
        PutRaw(r, raw, 4);
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        // The reply is a run of pairs, a 16-bit code and an int32, closed by 0xFFFF instead of
        // preceded by a count. Entry 65535 is therefore never filled, and a repeated code keeps
        // its last value.
        for (;;) {
          uint16_t code;
          a.ReadInt16(code);
          if (code == 0xFFFF) return 0;
          a.ReadInt32(table[code]);
        }
      });
}

int32_t LinkCommand22(LinkSession* s, int32_t a, int32_t b) { return Tell(s, 22, {a, b}); }

int32_t LinkCommand23(LinkSession* s, int32_t font, uint16_t index, int32_t size, char* text) {
  if (!text || size <= 0) return LINK_FAILED;
  text[0] = 0;
  return Run(
      s, 23,
      [&](LStream& r) {
        r.WriteInt32(font);
        r.WriteInt16(static_cast<int16_t>(index));
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        ReadText(a, text, std::min(size, 60));
        return 0;
      });
}

int32_t LinkCommand24(LinkSession* s, int32_t a, int32_t b, int16_t width, int16_t height, int32_t c,
                      LinkImageRecord* record) {
  return LinkCommand24List(s, a, b, 1, width, height, c, record);
}

int32_t LinkCommand24List(LinkSession* s, int32_t a, int32_t b, int32_t n, int16_t width, int16_t height, int32_t c,
                          LinkImageRecord* records) {
  if (!records || n < 0) return LINK_FAILED;
  // Every record is reset first, so if the reply breaks off, the records not yet reached are
  // blank.
  for (int32_t i = 0; i < n; ++i) records[i] = LinkImageRecord();
  return Run(
      s, 24,
      [&](LStream& r) {
        // The order on the wire is not that of the parameters: n and c go before b.
        for (int32_t v : {a, n, c, b}) r.WriteInt32(v);
        r.WriteInt16(width);
        r.WriteInt16(height);
      },
      [&](LStream& reply) {
        if (!StatusOk(reply)) return LINK_FAILED;
        for (int32_t i = 0; i < n; ++i) {
          LinkImageRecord& rec = records[i];
          rec.text = ReadText(reply);
          int32_t value;
          reply.ReadInt32(value);
          // Sent as an int32, but the record keeps the low 16 bits: 70000 becomes 4464.
          rec.value = static_cast<int16_t>(value);
          rec.data.resize(static_cast<size_t>(ReadCount(reply, 1)));
          reply.ReadRaw(rec.data.data(), static_cast<int32_t>(rec.data.size()));
          // The reply names no size, so the requested one is recorded. The first two entries keep
          // their defaults.
          rec.rect[2] = width;
          rec.rect[3] = height;
        }
        return 0;
      });
}

int32_t LinkCommand25List(LinkSession* s, int32_t font, int32_t target, LinkGlyphList* list, uint8_t replace,
                          uint8_t second, int32_t em, std::vector<int32_t>* indices) {
  if (!list) return LINK_FAILED;
  uint8_t allowed = 0;
  // Asks first whether the editor takes glyphs in place of others. A no ends the command with 137
  // before any glyph is sent, and a failed question returns its own code.
  if (const int32_t r = LinkCommand26(s, &allowed)) return r;
  if (!allowed) return LINK_REFUSED;
  return Run(
      s, 25,
      [&](LStream& r) {
        r.WriteInt32(font);
        r.WriteInt32(target);
        r.WriteInt8(replace);
        r.WriteInt8(second);
        r.WriteInt32(em);
        WriteHandles(r, list);
      },
      [&](LStream& a) {
        // A caller that passes no vector gets 0 without the status being looked at.
        if (!indices) return 0;
        if (!StatusOk(a)) return LINK_BUSY;
        const int32_t r = ReadCount(a, 4);
        // Indices are appended, so earlier contents of the vector remain. Entries beyond the
        // number of glyphs sent are left unread.
        for (int32_t k = 0; k < r && k < LinkGlyphListCount(list); ++k) {
          int32_t index;
          a.ReadInt32(index);
          indices->push_back(index);
        }
        return 0;
      });
}

int32_t LinkCommand26(LinkSession* s, uint8_t* allowed) {
  if (!allowed) return LINK_FAILED;
  return Run(
      s, 26, [](LStream&) {},
      [&](LStream& a) {
        // A refused status leaves *allowed unchanged and still gives 0, so the caller has to clear
        // it beforehand, as LinkCommand25List does.
        if (StatusOk(a)) a.ReadInt8(*allowed);
        return 0;
      });
}

int32_t LinkCommand27(LinkSession* s, int32_t value, const uint8_t tag[4], int32_t n, const uint8_t* bytes) {
  if (!tag || n < 0 || (n > 0 && !bytes)) return LINK_FAILED;
  return Run(
      s, 27,
      [&](LStream& r) {
        r.WriteInt32(value);
        PutRaw(r, tag, 4);
        r.WriteInt32(n);
        PutRaw(r, bytes, n);
      },
      [&](LStream& a) {
        if (!StatusOk(a)) return LINK_FAILED;
        int32_t result;
        a.ReadInt32(result);
        // The editor's own number becomes the result, so a nonzero return can come from the editor
        // as well as from the link.
        return result;
      });
}

int32_t LinkCommand28(LinkSession* s, int32_t a, int32_t n, int32_t c, const uint8_t* block, int32_t* value,
                      uint8_t* blockBack, int32_t* m, std::vector<uint8_t>* bytes) {
  // n counts units of 4 bytes, not bytes. The limit of 1 << 28 keeps n * 4 at no more than 1 <<
  // 30, which fits an int32.
  if (n < 0 || n > (1 << 28) || (n > 0 && !block) || !value || !m || !bytes) return LINK_FAILED;
  return Run(
      s, 28,
      [&](LStream& r) {
        r.WriteInt32(a);
        r.WriteInt32(n);
        r.WriteInt32(c);
        PutRaw(r, block, n * 4);
      },
      [&](LStream& reply) {
        if (!StatusOk(reply)) return LINK_BUSY;
        int16_t error;
        reply.ReadInt16(error);
        // An error from the editor is returned as it is, with the rest of the reply unread and the
        // outputs unchanged.
        if (error != 0) return int32_t{error};
        reply.ReadInt32(*value);
        // The block stands between the value and the closing bytes. A caller that does not want it
        // back still needs it skipped, or the byte count would be read out of the block.
        if (blockBack)
          reply.ReadRaw(blockBack, n * 4);
        else if (int64_t{n} * 4 <= Left(reply))
          Skip(reply, n * 4);
        else
          Refuse();
        const int32_t count = ReadCount(reply, 1);
        bytes->resize(static_cast<size_t>(count));
        reply.ReadRaw(bytes->data(), count);
        *m = count;
        return 0;
      });
}

int32_t LinkCommand29(LinkSession* s, int32_t a, int32_t b, int32_t c, int32_t n, const uint8_t* bytes,
                      int32_t* value) {
  if (n < 0 || (n > 0 && !bytes)) return LINK_FAILED;
  // Stays -1 when the editor refuses the command or reports an error.
  if (value) *value = -1;
  return Run(
      s, 29,
      [&](LStream& r) {
        for (int32_t v : {a, b, c, n}) r.WriteInt32(v);
        PutRaw(r, bytes, n);
      },
      [&](LStream& reply) {
        if (!StatusOk(reply)) return LINK_BUSY;
        int16_t error;
        reply.ReadInt16(error);
        // The value is the last thing read from the reply, so it can be left unread when there is
        // an error or no place for it.
        if (error == 0 && value) reply.ReadInt32(*value);
        return int32_t{error};
      });
}
