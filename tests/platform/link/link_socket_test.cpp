/*
 * Checks the framed byte protocol between an editor and its clients, from the length checks on
 * frame heads up to whole sessions over a socket. A FakeEditor plays the editor: a test loads it
 * with replies, a callback or a fault, connects through Connected, makes calls and compares the
 * results with what was sent or logged. A failed exchange must leave the caller's reply as it was,
 * so replies start out holding marker bytes. The last test puts the same exchange rules to the
 * in-process connector, which ConnectLinkServer finds without being handed it.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <numeric>
#include <thread>

#include "platform/link/link_frames.h"
#include "platform/link/link_in_process.h"
#include "platform/link/link_socket.h"
#include "platform/test/link/fake_editor.h"

namespace {

using plat::LinkOp;
using plat::test::FakeEditor;
using plat::test::FakeEditorFault;

// Fills n bytes that rise by 7 and wrap at 256, so Bytes(3, 1) is 1, 8, 15. As 7 shares no factor
// with 256, the pattern repeats after 256 bytes, and data shifted by any distance that is not a
// multiple of 256 fails a comparison.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Exchanges through the server and answers the result with the reply's bytes.
int32_t Exchange(plat::ILinkServer& server, std::span<const uint8_t> request, std::vector<uint8_t>& reply) {
  // The server asks for room through this callback, and reply takes the announced size at that
  // moment. A reply that keeps its old size and bytes therefore tells the tests that nothing was
  // delivered.
  return server.Exchange(request, [&](uint32_t n) {
    reply.resize(n);
    return reply.data();
  });
}

std::unique_ptr<plat::ILinkServer> Connected(const FakeEditor& editor, uint32_t timeoutMs = 5000) {
  std::unique_ptr<plat::ILinkServer> server;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_EQ(plat::LinkSocketServer::Connect(editor.Settings(timeoutMs), server), 0);
  return server;
}

// The length counts what follows it: the op byte plus payload in a request, the four-byte status
// plus payload in an answer. A request may thus claim 1 to kLinkMaxPayload + 1 and an answer 4 to
// kLinkMaxPayload + 4; the cases sit on both sides of each bound.
TEST(LinkFrames, HeadsRefuseLengthsThatCannotHoldTheirFixedPartOrExceedTheLimit) {
  struct Case {
    uint32_t length;
    bool request, answer;
  } cases[] = {{0, false, false}, {1, true, false}, {3, true, false}, {4, true, true},
               {plat::kLinkMaxPayload + 1, true, true}, {plat::kLinkMaxPayload + 2, false, true},
               {plat::kLinkMaxPayload + 4, false, true},
               {plat::kLinkMaxPayload + 5, false, false}, {0xFFFFFFFFu, false, false}};
  for (const Case& c : cases) {
    uint8_t head[8] = {};
    plat::PutLE32(head, c.length);
    plat::LinkRequestHead rq;
    plat::LinkAnswerHead an;
    EXPECT_EQ(plat::ParseLinkRequestHead(head, rq), c.request) << c.length;
    EXPECT_EQ(plat::ParseLinkAnswerHead(head, an), c.answer) << c.length;
  }
  // Three payload bytes and the four of the status make a length of 7, from which the parser must
  // get back to a payload of 3.
  const std::vector<uint8_t> frame = plat::LinkAnswerFrame(-2, Bytes(3, 1));
  plat::LinkAnswerHead an;
  ASSERT_TRUE(plat::ParseLinkAnswerHead(frame.data(), an));
  EXPECT_EQ(an.status, -2);
  EXPECT_EQ(an.payload, 3u);
}

TEST(LinkSocket, NothingListeningIsNoServerAndAFullQueueIsBusy) {
  std::unique_ptr<plat::ILinkServer> server;
  lumitest::TempDir dir;
  EXPECT_EQ(plat::LinkSocketServer::Connect({(dir.path() / "none.sock").string(), 500}, server), plat::kLinkNoServer);
  EXPECT_EQ(plat::LinkSocketServer::Connect({"", 500}, server), plat::kLinkNoServer);
  EXPECT_EQ(server, nullptr);
  FakeEditor busy(FakeEditor::Options{true, nullptr});
  EXPECT_EQ(plat::LinkSocketServer::Connect(busy.Settings(500), server), plat::kLinkBusy);
  EXPECT_EQ(server, nullptr);
}

TEST(LinkSocket, CarriesTheFiveCallsInOrder) {
  FakeEditor editor;
  editor.replies.push_back({1, 2, 3});
  editor.replies.push_back({});
  auto server = Connected(editor);
  EXPECT_EQ(server->SessionStart(), 0);
  // Starts at 7 so that the 1 expected below must have been written by the call.
  int32_t accepted = 7;
  EXPECT_EQ(server->CheckVersion(5, &accepted), 0);
  EXPECT_EQ(accepted, 1);
  int32_t value = 42;
  EXPECT_EQ(server->PostEvent(0x0809, 3, -4, &value), 0);
  std::vector<uint8_t> reply{9, 9};
  const std::vector<uint8_t> request = Bytes(10, 3);
  EXPECT_EQ(Exchange(*server, request, reply), 0);
  EXPECT_EQ(reply, (std::vector<uint8_t>{1, 2, 3}));
  // An empty reply asks for no room.
  EXPECT_EQ(server->Exchange(request, [](uint32_t) -> uint8_t* { throw std::logic_error("no room wanted"); }), 0);
  EXPECT_EQ(server->Disconnect(), 0);
  // Six, not five, because Exchange is called twice. The log has to be complete before calls[2]
  // and calls[3] are indexed.
  ASSERT_TRUE(editor.WaitForCalls(6));
  EXPECT_EQ(editor.Ops(), (std::vector<LinkOp>{LinkOp::sessionStart, LinkOp::checkVersion, LinkOp::postEvent,
                                               LinkOp::exchange, LinkOp::exchange, LinkOp::disconnect}));
  const auto calls = editor.Calls();
  // Fourteen little-endian bytes: two for 0x0809, then four each for 3, -4 and the 42 that value
  // held going in.
  EXPECT_EQ(calls[2].payload, (std::vector<uint8_t>{0x09, 0x08, 3, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF, 42, 0, 0, 0}));
  EXPECT_EQ(calls[3].payload, request);
  // After the disconnect the connection is gone.
  EXPECT_EQ(server->SessionStart(), plat::kLinkExchangeFailed);
}

TEST(LinkSocket, RepliesBeyondTheSocketBufferAndSplitFramesArriveWhole) {
  FakeEditor editor;
  const std::vector<uint8_t> big = Bytes(3u << 20, 5);
  // Echoes the request and adds 100 bytes, so that about 3 MiB travel each way and the reply's
  // size differs from the request's.
  editor.onExchange = [&](std::span<const uint8_t> request, std::vector<uint8_t>& reply) {
    reply.assign(request.begin(), request.end());
    reply.insert(reply.end(), big.begin(), big.begin() + 100);
    return 0;
  };
  auto server = Connected(editor);
  std::vector<uint8_t> reply;
  ASSERT_EQ(Exchange(*server, big, reply), 0);
  ASSERT_EQ(reply.size(), big.size() + 100);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), reply.begin()));

  // The fault starts on the connection that has just carried the big reply. The callback is still
  // in place, so a 7-byte request now brings 107 bytes, and reply has to shrink to that.
  editor.fault = FakeEditorFault::splitFrames;
  editor.faultAll = true;
  int32_t accepted = 0;
  EXPECT_EQ(server->CheckVersion(5, &accepted), 0);
  EXPECT_EQ(accepted, 1);
  ASSERT_EQ(Exchange(*server, Bytes(7, 1), reply), 0);
  std::vector<uint8_t> expected = Bytes(7, 1);
  expected.insert(expected.end(), big.begin(), big.begin() + 100);
  EXPECT_EQ(reply, expected);
}

TEST(LinkSocket, BrokenAnswersFailTheCallAndEveryLaterOne) {
  struct Case {
    const char* name;
    FakeEditorFault fault;
  } cases[] = {{"time-out", FakeEditorFault::stall},
               {"closed mid-frame", FakeEditorFault::closeMidFrame},
               {"oversize", FakeEditorFault::oversize},
               {"malformed", FakeEditorFault::malformed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEditor editor;
    editor.fault = c.fault;
    // The short time-out keeps the stall case from waiting out the default 5000 ms.
    auto server = Connected(editor, 300);
    std::vector<uint8_t> reply{4, 5};
    EXPECT_EQ(Exchange(*server, Bytes(4, 0), reply), plat::kLinkExchangeFailed);
    EXPECT_EQ(reply, (std::vector<uint8_t>{4, 5}));
    // After a broken answer the client can't tell where the next frame would begin, so later calls
    // must fail too instead of reading leftovers as a head.
    EXPECT_EQ(server->SessionStart(), plat::kLinkExchangeFailed);
    EXPECT_EQ(Exchange(*server, Bytes(4, 0), reply), plat::kLinkExchangeFailed);
  }
}

TEST(LinkSocket, AFailedExchangeStatusIsAFailureWithTheReplyUntouched) {
  FakeEditor editor;
  // Fills a reply and still returns a failure: the status decides, and the 1, 2 must not reach the
  // caller.
  editor.onExchange = [](std::span<const uint8_t>, std::vector<uint8_t>& reply) {
    reply = {1, 2};
    return -5;
  };
  auto server = Connected(editor);
  std::vector<uint8_t> reply{7};
  EXPECT_EQ(Exchange(*server, Bytes(2, 0), reply), plat::kLinkExchangeFailed);
  EXPECT_EQ(reply, std::vector<uint8_t>{7});
  // The connection itself stays usable.
  EXPECT_EQ(server->SessionStart(), 0);
}

TEST(LinkSocket, TheEditorSideDropsAClientThatBreaksTheFrameRules) {
  struct Handler : plat::LinkHandler {
    int32_t Exchange(std::span<const uint8_t>, std::vector<uint8_t>&) override { return 0; }
  } handler;
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::thread serve([&] { plat::ServeLinkConnection(fds[1], handler); });
  const uint8_t bad[5] = {0, 0, 0, 0, 10};  // length 0 cannot hold the op
  ASSERT_TRUE(plat::WriteLinkBytes(fds[0], bad));
  // The join is the real check: it returns once ServeLinkConnection has given up on the frame.
  // fds[0] stays open until then, so a closed peer can't be what ended the loop.
  serve.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(LinkInProcess, AnswersLikeTheSocket) {
  struct Handler : plat::LinkHandler {
    int32_t Exchange(std::span<const uint8_t> request, std::vector<uint8_t>& reply) override {
      if (request.empty()) return -1;
      reply.assign(request.begin(), request.end());
      return 0;
    }
  } handler;
  {
    // The connector has to exist before ConnectLinkServer is called, and this scope ends it before
    // the next one is built. The server is declared after it and so is destroyed first.
    plat::InProcessLinkConnector connector(&handler);
    std::unique_ptr<plat::ILinkServer> server;
    ASSERT_EQ(plat::ConnectLinkServer(server), 0);
    std::vector<uint8_t> reply{1};
    EXPECT_EQ(Exchange(*server, Bytes(3, 2), reply), 0);
    EXPECT_EQ(reply, Bytes(3, 2));
    // The handler answers an empty request with -1, which the caller must see as
    // kLinkExchangeFailed, with the three bytes of the previous reply still there.
    EXPECT_EQ(Exchange(*server, {}, reply), plat::kLinkExchangeFailed);
    EXPECT_EQ(reply, Bytes(3, 2));
    EXPECT_EQ(connector.Connections(), 1);
  }
  // Without a handler the connector reports no server, until SetResult gives it another result to
  // report.
  plat::InProcessLinkConnector absent(nullptr);
  std::unique_ptr<plat::ILinkServer> server;
  EXPECT_EQ(plat::ConnectLinkServer(server), plat::kLinkNoServer);
  absent.SetResult(plat::kLinkBusy);
  EXPECT_EQ(plat::ConnectLinkServer(server), plat::kLinkBusy);
}

}  // namespace
