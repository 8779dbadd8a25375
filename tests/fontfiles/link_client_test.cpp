#include <gtest/gtest.h>

#include <algorithm>

#include "fontfiles/link/kv_client.h"
#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"
#include "platform/link/link_in_process.h"
#include "platform/test/link/fake_editor.h"

namespace {

using plat::LinkOp;
using plat::test::FakeEditor;
using plat::test::FakeEditorProfile;

int32_t DisconnectCount(const FakeEditor& editor) {
  const auto ops = editor.Ops();
  return static_cast<int32_t>(std::count(ops.begin(), ops.end(), LinkOp::disconnect));
}

TEST(KVClient, ConnectAnswersZeroNoServerWrongVersionOrBusy) {
  {
    FakeEditor editor;
    FakeEditorProfile profile(editor, 2000);
    {
      KVClient client;
      EXPECT_EQ(client.Connect(kLinkProtocolVersion), 0);
    }
    ASSERT_TRUE(editor.WaitForCalls(2));
    EXPECT_EQ(editor.Ops(), (std::vector<LinkOp>{LinkOp::checkVersion, LinkOp::disconnect}));
  }
  {
    // A refused version still disconnects, once.
    FakeEditor editor;
    editor.acceptVersion = 0;
    FakeEditorProfile profile(editor, 2000);
    {
      KVClient client;
      EXPECT_EQ(client.Connect(kLinkProtocolVersion), LINK_WRONG_VERSION);
      EXPECT_TRUE(client.Connected());
    }
    ASSERT_TRUE(editor.WaitForCalls(2));
    EXPECT_EQ(DisconnectCount(editor), 1);
  }
  {
    lumitest::TempDir dir;
    FakeEditorProfile profile((dir.path() / "nobody.sock").string(), 2000);
    KVClient client;
    EXPECT_EQ(client.Connect(kLinkProtocolVersion), LINK_NO_SERVER);
    EXPECT_FALSE(client.Connected());
  }
  {
    FakeEditor busy(FakeEditor::Options{true, nullptr});
    FakeEditorProfile profile(busy, 2000);
    KVClient client;
    EXPECT_EQ(client.Connect(kLinkProtocolVersion), LINK_BUSY);
  }
}

TEST(KVClient, CallSendsTheRequestWithATrailingZeroWordAndAdoptsTheReply) {
  FakeEditor editor;
  editor.replies.push_back({0x0F, 0x27, 0, 0, 5, 0, 0, 0});
  editor.replies.push_back({});
  FakeEditorProfile profile(editor, 2000);
  KVClient client;
  ASSERT_EQ(client.Connect(kLinkProtocolVersion), 0);
  LHandleStream request, reply;
  request.WriteInt32(8);
  request.WriteInt8(0xAB);
  ASSERT_EQ(client.Call(request, reply), 0);
  int32_t status = 0, value = 0;
  reply.ReadInt32(status).ReadInt32(value);
  EXPECT_EQ(status, LINK_STATUS_OK);
  EXPECT_EQ(value, 5);

  // An empty reply leaves the earlier one in the stream.
  LHandleStream second;
  second.WriteInt32(11);
  ASSERT_EQ(client.Call(second, reply), 0);
  EXPECT_EQ(reply.GetLength(), 8);
  EXPECT_EQ(reply.GetPosition(), 8);

  const auto requests = editor.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], (std::vector<uint8_t>{8, 0, 0, 0, 0xAB, 0, 0, 0, 0}));
  EXPECT_EQ(requests[1], (std::vector<uint8_t>{11, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(KVClient, WithoutAnEditorNothingIsSent) {
  struct Handler : plat::LinkHandler {
    int32_t Exchange(std::span<const uint8_t>, std::vector<uint8_t>&) override {
      ++exchanges;
      return 0;
    }
    int exchanges = 0;
  } handler;
  plat::InProcessLinkConnector connector(&handler);
  KVClient client;
  LHandleStream request, reply;
  request.WriteInt32(12);
  EXPECT_EQ(client.Call(request, reply), 0);
  EXPECT_EQ(reply.GetLength(), 0);
  EXPECT_EQ(handler.exchanges, 0);
  EXPECT_EQ(client.SessionStart(), LINK_NO_INTERFACE);
  EXPECT_EQ(client.PostEvent({0x0809, 1, 0}, nullptr), LINK_NO_INTERFACE);
  EXPECT_EQ(client.CheckVersion(kLinkProtocolVersion), LINK_BUSY);
  EXPECT_EQ(connector.Connections(), 0);
}

TEST(KVClient, AFailedExchangeIs133AndKeepsTheReply) {
  FakeEditor editor;
  editor.replies.push_back({1, 2, 3, 4});
  FakeEditorProfile profile(editor, 300);
  KVClient client;
  ASSERT_EQ(client.Connect(kLinkProtocolVersion), 0);
  LHandleStream request, reply;
  request.WriteInt32(8);
  ASSERT_EQ(client.Call(request, reply), 0);
  editor.fault = plat::test::FakeEditorFault::closeMidFrame;
  LHandleStream again;
  again.WriteInt32(8);
  EXPECT_EQ(client.Call(again, reply), LINK_FAILED);
  EXPECT_EQ(reply.GetLength(), 4);
}

}  // namespace
