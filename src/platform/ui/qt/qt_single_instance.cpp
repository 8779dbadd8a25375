// The single-instance socket on the toolkit's local sockets.
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <unordered_map>

#include "platform/core/paths.h"
#include "platform/ui/app.h"
#include "platform/ui/qt/qt_host.h"
#include "platform/ui/single_instance.h"

namespace plat {

namespace {
// Lets a second start of the program hand its file paths to the instance already running.
// ForwardToRunning connects to the socket, sends the encoded paths and waits for this one-byte
// answer; the running side, set up by Listen, gathers the bytes in Read, answers, then passes each
// path to Deliver. A lock file beside the socket decides who may listen.
constexpr char kReady = 'A';
}  // namespace

struct SingleInstance::Impl {
  std::unique_ptr<QLocalServer> server;
  int lockFd = -1;  // held while this instance runs
  std::function<void(const std::string&)> open;
  // Paths that came before there was a main window; they wait here until TakePending.
  std::vector<std::string> pending;
  // Bytes received so far for each connection, since a message may come in several pieces.
  std::unordered_map<QLocalSocket*, std::string> buffers;

  // The callback given to Listen comes first, then the main window, and failing both the path is
  // queued.
  void Deliver(const std::string& path) {
    if (open) {
      open(path);
      return;
    }
    App* app = App::Get();
    Wnd* main = app ? app->GetMainWnd() : nullptr;
    if (!main || !main->IsWindow()) {
      pending.push_back(path);
      return;
    }
    const std::string command = "[open(\"" + path + "\")]";
    Msg m;
    m.hwnd = main;
    m.message = WM_DDE_EXECUTE;
    // The message carries a pointer into the local string, so it is dispatched here and not
    // posted.
    m.lParam = reinterpret_cast<LPARAM>(command.c_str());
    app->DispatchMessage(m);
  }

  void Read(QLocalSocket* s) {
    std::string& buf = buffers[s];
    const QByteArray more = s->readAll();
    buf.append(more.constData(), static_cast<size_t>(more.size()));
    const ForwardedPaths got = DecodeForwardedPaths(buf);
    if (got.bad) {
      // Aborting raises disconnected, whose handler erases this buffer; buf must not be used
      // afterwards.
      s->abort();
      return;
    }
    if (!got.complete) return;
    buffers.erase(s);
    // The answer goes out first: the other start may end while the files open.
    s->write(&kReady, 1);
    s->flush();
    s->disconnectFromServer();
    for (const std::string& p : got.paths) Deliver(p);
  }
};

SingleInstance::SingleInstance(std::string name) : impl_(std::make_unique<Impl>()) {
  const std::string folder = UserRuntimeFolder();
  if (!folder.empty()) path_ = folder + "/" + name + ".instance";
}

SingleInstance::~SingleInstance() {
  // The socket closes before the lock is let go, so this close cannot remove a socket that a
  // successor has just made.
  if (impl_->server) impl_->server->close();
  if (impl_->lockFd >= 0) ::close(impl_->lockFd);
}

// True only when the other side answered. Each wait gets the full timeout, so the whole call may
// take several times as long.
bool SingleInstance::ForwardToRunning(const std::vector<std::string>& paths, int32_t timeoutMs) {
  if (path_.empty()) return false;
  std::vector<std::string> absolute;
  for (const std::string& p : paths) {
    std::error_code ec;
    // The running instance may have another working directory. From /home/u, "docs/../a.txt" is
    // sent as "/home/u/a.txt".
    const auto a = std::filesystem::absolute(p, ec);
    absolute.push_back(ec ? p : a.lexically_normal().string());
  }
  QLocalSocket s;
  s.connectToServer(qtl::PathToQ(path_));
  if (!s.waitForConnected(timeoutMs)) return false;
  const std::string bytes = EncodeForwardedPaths(absolute);
  s.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (!s.waitForBytesWritten(timeoutMs)) return false;
  while (s.bytesAvailable() < 1)
    if (!s.waitForReadyRead(timeoutMs)) return false;
  char answer = 0;
  return s.read(&answer, 1) == 1 && answer == kReady;
}

bool SingleInstance::Listen(std::function<void(const std::string&)> open) {
  if (path_.empty() || impl_->server) return false;
  // The running instance holds a lock for its whole life; whoever gets it owns the socket, and
  // a socket left by one that crashed (its lock went with it) is replaced.
  const std::string lock = path_ + ".lock";
  // Close-on-exec matters: a child process that inherited the descriptor would keep the lock after
  // this instance ended.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  impl_->open = std::move(open);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString where = qtl::PathToQ(path_);
  // Only the holder of the lock may do this, or it would remove the socket of a live instance.
  QLocalServer::removeServer(where);
  if (!server->listen(where)) {
    ::close(fd);
    return false;
  }
  impl_->lockFd = fd;
  Impl* impl = impl_.get();
  QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [impl, srv = server.get()] {
    while (QLocalSocket* s = srv->nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::readyRead, s, [impl, s] { impl->Read(s); });
      QObject::connect(s, &QLocalSocket::disconnected, s, [impl, s] {
        impl->buffers.erase(s);
        s->deleteLater();
      });
      // Bytes that came before readyRead was connected raise no further signal, so they are read
      // now.
      if (s->bytesAvailable() > 0) impl->Read(s);
    }
  });
  impl_->server = std::move(server);
  return true;
}

bool SingleInstance::IsListening() const { return impl_->server && impl_->server->isListening(); }

std::vector<std::string> SingleInstance::TakePending() { return std::exchange(impl_->pending, {}); }

}  // namespace plat
