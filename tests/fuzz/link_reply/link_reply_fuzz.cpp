// Feeds bytes to the link as the editor's answers: the first byte picks a command whose
// reply parser reads the rest, the rest is also read as a download glyph payload, and as the
// stream of answer frames the socket client reads. Every parser must answer one of the link's
// codes and leave its outputs whole.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "../fuzz_check.h"
#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "foundation/array.h"
#include "foundation/lhandlestream.h"
#include "outlineview/outline_contour.h"
#include "platform/link/link_in_process.h"
#include "platform/link/link_socket.h"

namespace {

// Answers every exchange with the same bytes.
class Replies : public plat::LinkHandler {
public:
  explicit Replies(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // The request is ignored and the stored bytes are copied out afresh, so a command that makes
  // several exchanges parses the same answer each time. Returning 0 reports the exchange itself as
  // good, which leaves the outcome to the reply parser.
  int32_t Exchange(std::span<const uint8_t>, std::vector<uint8_t>& reply) override {
    reply = bytes_;
    return 0;
  }

private:
  std::vector<uint8_t> bytes_;
};

// Accepts 0 for success and the codes 128 to 137; a result of -1 or 138 would stop the run.
bool LinkCode(int32_t r) { return r == 0 || (r >= 128 && r <= 137); }

void FreeHandles(LinkGlyph** handles, int n) {
  for (int i = 0; i < n; ++i)
    if (handles[i]) LinkGlyphDelete(handles[i]);
}

// The selector wraps at 24, so bytes 0, 24 and 48 all run case 0, while 23 and 47 reach the
// default. Cases that fill the handles array leave its release to the single FreeHandles call
// after the switch.
void RunCommand(uint8_t which, LinkSession* s) {
  // Starts as nulls because FreeHandles skips empty slots, and a failed command may leave some
  // unfilled.
  LinkGlyph* handles[3] = {};
  int32_t value = 0, indices[3] = {};
  char text[256];
  switch (which % 24) {
    case 0:
      Check(LinkCode(LinkCommand1(s, 0, 1, 1000, nullptr)));
      break;
    case 1:
      Check(LinkCode(LinkCommand2(s, 0, 1, 1000, handles)));
      break;
    case 2:
      Check(LinkCode(LinkCommand2Range(s, 0, 0, 3, 1000, handles)));
      break;
    case 3: {
      const int32_t wanted[3] = {0, 1, 2};
      Check(LinkCode(LinkCommand2List(s, 0, wanted, 3, 1000, handles)));
      break;
    }
    case 4: {
      LinkGlyphNew(&handles[0]);
      Check(LinkCode(LinkCommand3(s, 0, handles[0], 1, 1, 1000, &value)));
      const char* name = handles[0]->glyph->Name();
      Check(!name || std::strlen(name) < 256);
      break;
    }
    case 5: {
      LinkGlyphList* list = nullptr;
      LinkGlyphListNew(&list);
      // The same three handles sit in both the list and the array. FreeHandles deletes them after
      // the switch, so clearing and deleting the list must leave them alive.
      for (LinkGlyph*& h : handles) {
        LinkGlyphNew(&h);
        LinkGlyphListAppend(list, h);
      }
      Check(LinkCode(LinkCommand3List(s, 0, list, 0, 1, 1000)));
      std::vector<int32_t> out;
      Check(LinkCode(LinkCommand25List(s, 0, 1, list, 0, 1, 1000, &out)));
      // One value at most for each of the three glyphs in the list.
      Check(out.size() <= 3);
      LinkGlyphListClear(list);
      LinkGlyphDelete(list);
      break;
    }
    case 6: {
      const char* names[3] = {"a", "b", "c"};
      Check(LinkCode(LinkCommand4List(s, 0, 3, names, indices)));
      break;
    }
    case 7:
      Check(LinkCode(LinkCommand8(s, &value)));
      break;
    case 8:
      Check(LinkCode(LinkCommand13(s, 0, 3, 0, sizeof text, text)));
      // The buffer starts uninitialised and is measured whatever code came back, so the command
      // has to leave a terminated string even when it fails.
      Check(std::strlen(text) < sizeof text);
      break;
    case 9:
      Check(LinkCode(LinkCommand15(s, 0, 0, 0, &value)));
      break;
    case 10: {
      int32_t n = 0;
      std::vector<int32_t> values;
      Check(LinkCode(LinkCommand18(s, 0, 0, 0, 0, &n, &values)));
      Check(static_cast<size_t>(n) == values.size() || n == 0);
      break;
    }
    case 11:
      LinkGlyphNew(&handles[0]);
      Check(LinkCode(LinkCommand19(s, 0, handles[0])));
      break;
    case 12: {
      // The command receives a bare pointer and no count, so this allocation alone bounds what it
      // may write.
      std::vector<int32_t> table(65536);
      Check(LinkCode(LinkCommand21(s, 0, table.data())));
      break;
    }
    case 13:
      Check(LinkCode(LinkCommand23(s, 0, 1, 60, text)));
      // Measured against the limit passed in, not the 256 bytes of the array, so a text of 60
      // characters or more fails even though it fits.
      Check(std::strlen(text) < 60);
      break;
    case 14: {
      LinkImageRecord records[2];
      Check(LinkCode(LinkCommand24List(s, 0, 0, 2, 4, 4, 0, records)));
      break;
    }
    case 15: {
      uint8_t allowed = 0;
      Check(LinkCode(LinkCommand26(s, &allowed)));
      break;
    }
    case 16: {
      const uint8_t tag[4] = {'a', 'b', 'c', 'd'};
      // Here and in the next two cases the result is not held to LinkCode.
      LinkCommand27(s, 0, tag, 0, nullptr);
      break;
    }
    case 17: {
      const uint8_t block[8] = {};
      uint8_t back[8];
      int32_t m = 0;
      std::vector<uint8_t> bytes;
      LinkCommand28(s, 0, 2, 0, block, &value, back, &m, &bytes);
      Check(bytes.size() == static_cast<size_t>(m) || m == 0);
      break;
    }
    case 18:
      LinkCommand29(s, -1, 0, 1, 0, nullptr, &value);
      break;
    case 19: {
      GLYPHARRAY glyphs;
      Check(LinkCode(LinkFetchFontGlyphs(s, 0, &glyphs, nullptr)));
      // The array's glyphs belong to the caller. The loop runs for failure codes too, so glyphs
      // read before an error are also freed.
      for (int32_t i = 0; i < glyphs.Count(); ++i) delete glyphs.Data()[i];
      break;
    }
    case 20: {
      // The first code is repeated to cover a request with duplicates.
      const uint16_t codes[3] = {0x41, 0x42, 0x41};
      COutlinesArray outlines;
      ARRAY<int32_t> advances;
      Check(LinkCode(LinkFetchSample(s, 0, 1000, codes, 3, &outlines, &advances)));
      break;
    }
    case 21:
      Check(LinkCode(LinkCommand6(s, 0, &value)));
      break;
    case 22:
      Check(LinkCode(LinkCommand12(s, &value)));
      break;
    default:
      Check(LinkCode(LinkCommand17(s, 0, &value)));
      break;
  }
  FreeHandles(handles, 3);
}

void ReadPayload(const std::vector<uint8_t>& bytes) {
  LHandleStream stream;
  if (!bytes.empty()) stream.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position at the end, so it must go back before reading.
  stream.SetPosition(0, kStreamFromStart);
  GLYPH* glyph = nullptr;
  int16_t box[4];
  const int32_t r = LinkReadGlyph(stream, &glyph, box);
  Check(LinkCode(r));
  // A glyph is handed over exactly when the result is 0; after a failure the delete below gets
  // null.
  Check((r == 0) == (glyph != nullptr));
  if (glyph) {
    COutlineContour outline;
    outline.AppendContour(*glyph, 1000);
  }
  delete glyph;
}

// The bytes as the answers on the client's socket, then the end of the connection.
void ReadFrames(const std::vector<uint8_t>& bytes) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  // Everything is written before anything is read, on one thread, so an unbounded write could fill
  // the socket's buffer and block for good.
  const size_t n = std::min<size_t>(bytes.size(), 65536);
  plat::WriteLinkBytes(fds[1], {bytes.data(), n});
  ::shutdown(fds[1], SHUT_WR);
  plat::LinkSocketServer server(fds[0], 200);
  const uint8_t request[4] = {1, 0, 0, 0};
  // Successive calls take successive frames from the one stream, until the first failure or four
  // answers.
  for (int call = 0; call < 4; ++call) {
    std::vector<uint8_t> reply;
    const int32_t r = server.Exchange(request, [&](uint32_t size) {
      // No more than the bytes sent can arrive, whatever the frame claims.
      reply.resize(std::min<size_t>(size, n));
      return reply.data();
    });
    Check(r == 0 || r == plat::kLinkExchangeFailed);
    if (r != 0) {
      // A failed exchange must either mark the connection broken or have left the reply without
      // bytes.
      Check(server.Broken() || reply.empty());
      break;
    }
  }
  ::close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> rest(data + 1, data + size);
  {
    // Declared before the connector that points to it, so it is destroyed after it; the session is
    // closed while both still exist.
    Replies replies(rest);
    plat::InProcessLinkConnector connector(&replies);
    LinkSession* session = nullptr;
    Check(LinkOpenSession(0, &session) == 0);
    RunCommand(data[0], session);
    LinkCloseSession(session);
  }
  ReadPayload(rest);
  ReadFrames(rest);
  return 0;
}
