// One program per user: a second start hands its files to the running one, which opens them
// the way the shell's open command does.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/test/harness.h"
#include "platform/ui/single_instance.h"

using namespace plat;

namespace {

// Records the shell's open commands that reach it.
class Main : public Wnd {
public:
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&Main::OnDDE>(WM_DDE_EXECUTE)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  // One entry for each open command, in order of arrival.
  std::vector<std::string> commands;

private:
  // The LPARAM carries a pointer to the command text; the text is copied into a string at once, so
  // nothing depends on the pointer after the return.
  LRESULT OnDDE(WPARAM, LPARAM text) {
    commands.emplace_back(reinterpret_cast<const char*>(text));
    return 0;
  }
};

}  // namespace

TEST(SingleInstance, ASecondStartsFilesOpenInTheRunningOneThroughTheShellsOpenCommand) {
  test::Harness h;
  SingleInstance first;
  ASSERT_FALSE(first.SocketPath().empty());
  EXPECT_FALSE(SingleInstance().ForwardToRunning({"a.png"}, 200));  // nobody runs yet

  ASSERT_TRUE(first.Listen());
  struct stat st {};
  ASSERT_EQ(::stat(std::filesystem::path(first.SocketPath()).parent_path().c_str(), &st), 0);
  // The mask drops the file type bits. What is left must let the owner, and nobody else, into the
  // socket's folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  SingleInstance third;
  EXPECT_FALSE(third.Listen());  // one runs already

  // Before the main window exists the paths wait.
  ASSERT_TRUE(test::ForwardFromSecondStart(h, {"/data/early.png"}));
  // Listen got no callback and there is no main window, so the path is kept until TakePending
  // collects it.
  EXPECT_EQ(first.TakePending(), (std::vector<std::string>{"/data/early.png"}));

  Main main;
  ASSERT_TRUE(main.CreateEx(0, "Main", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, nullptr));
  h.app().SetMainWnd(&main);
  // The relative name must arrive joined to the working directory, the absolute one unchanged. The
  // space in "sheet one.png" survives because the command puts the path in quotes.
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_TRUE(test::ForwardFromSecondStart(h, {"sheet one.png", "/abs/two.lt"}));
  EXPECT_EQ(main.commands,
            (std::vector<std::string>{"[open(\"" + cwd + "/sheet one.png\")]", "[open(\"/abs/two.lt\")]"}));
  // The window is a local of this test and is destroyed before the harness, so the application
  // must let go of it first.
  h.app().SetMainWnd(nullptr);
}

TEST(SingleInstance, ASocketLeftByACrashIsTakenOver) {
  test::Harness h;
  SingleInstance first;
  // A socket file nobody listens on any more.
  std::filesystem::remove(first.SocketPath());
  // Binding creates the socket file and closing the descriptor does not remove it, which leaves
  // the same state as a program that died.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path always ends in a NUL.
  std::strncpy(addr.sun_path, first.SocketPath().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(first.SocketPath()));

  std::vector<std::string> opened;
  ASSERT_TRUE(first.Listen([&](const std::string& p) { opened.push_back(p); }));
  // With a callback the path arrives as it is, so a quote inside the name needs no special
  // treatment here.
  ASSERT_TRUE(test::ForwardFromSecondStart(h, {"/x/quote\".png"}));
  EXPECT_EQ(opened, (std::vector<std::string>{"/x/quote\".png"}));
}

TEST(SingleInstance, TheMessageReaderRefusesWhatCanNeverBeAMessage) {
  const std::string good = EncodeForwardedPaths({"/a", "/bc"});
  const ForwardedPaths whole = DecodeForwardedPaths(good);
  EXPECT_TRUE(whole.complete);
  EXPECT_EQ(whole.paths, (std::vector<std::string>{"/a", "/bc"}));
  // Tries every proper prefix, the empty one included. Each must count as unfinished, neither
  // complete nor bad, so that a reader taking the message in pieces goes on waiting.
  for (size_t n = 0; n < good.size(); ++n) {
    const ForwardedPaths part = DecodeForwardedPaths(std::string_view(good).substr(0, n));
    EXPECT_FALSE(part.complete || part.bad) << n;
  }
  // The explicit lengths keep the NUL bytes, at which a string built from the bare literal would
  // end.
  struct Case {
    std::string bytes;
    const char* why;
  } bad[] = {
      {std::string("\x01\x04\x00\x00", 4), "too many paths"},
      {std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8), "an empty path"},
      {std::string("\x01\x00\x00\x00\x01\x00\x01\x00", 8), "a path longer than the limit"},
      {std::string("\x01\x00\x00\x00\x02\x00\x00\x00/\0", 10), "a NUL in a path"},
      {good + "x", "bytes after the last path"},
  };
  for (const Case& c : bad) EXPECT_TRUE(DecodeForwardedPaths(c.bytes).bad) << c.why;
}
