/*
 * Lets one process take a file lock and makes later launches deliver their arguments to it. claim
 * either returns, so that the process goes on running, or hands over and ends the process. In the
 * process that listens, accept gathers the bytes of each connection and tries decode_handover
 * after every chunk until a message is complete, then answers and calls the sink. The encoder
 * checks no limits, so an oversized message is turned down only by the receiver.
 */
#include "shell/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "app/diagnostics.h"

namespace velmor {
namespace {

constexpr std::string_view kMagic = "VLMH";
constexpr std::size_t kMaxHandoverBytes = 1 << 20;
constexpr std::uint32_t kMaxArguments = 4096;
constexpr int kConnectWaitMs = 10'000;
constexpr int kIoWaitMs = 5'000;

void put_u32(std::string& out, std::uint32_t v) {
  // Low byte first on every machine: 258 is written as 02 01 00 00, and u32 in decode_handover
  // reads it back in that order.
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

// A folder only this user can use: the runtime folder of the session, else
// one of our own under the temporary folder.
std::filesystem::path private_dir(const std::string& identifier) {
  // A relative path would depend on each launch's working directory, and two launches could then
  // look at different locks.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return runtime;
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() / (identifier + "-" + std::to_string(::getuid()));
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link planted under this name fails the directory
  // test. Mode 0700 passes; 0750 fails on the group bits.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    throw std::runtime_error(dir.string() + " is not a private folder of this user");
  }
  return dir;
}

bool same_user(QLocalSocket* socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  const int fd = int(socket->socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

[[noreturn]] void end_later_launch(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and need not flush stdio, hence the explicit
  // flushes before it.
  std::_Exit(code);
}

}  // namespace

// One argument "a" with the folder "/" gives 4 marker bytes, 4 for the count, then 4 + 1 and 4 +
// 1: 18 bytes.
std::string encode_handover(const Handover& handover) {
  std::string out(kMagic);
  put_u32(out, std::uint32_t(handover.args.size()));
  for (const auto& arg : handover.args) {
    put_u32(out, std::uint32_t(arg.size()));
    out += arg;
  }
  put_u32(out, std::uint32_t(handover.cwd.size()));
  out += handover.cwd;
  return out;
}

std::optional<Handover> decode_handover(std::string_view bytes) {
  if (bytes.size() > kMaxHandoverBytes) throw std::runtime_error("the hand-over is too large");
  // Compares only as much of the marker as has arrived: "VL" passes and waits for more, while "VX"
  // is refused at once.
  if (bytes.substr(0, std::min(bytes.size(), kMagic.size())) != kMagic.substr(0, std::min(bytes.size(), kMagic.size())))
    throw std::runtime_error("not a hand-over");
  std::size_t at = kMagic.size();
  auto u32 = [&]() -> std::optional<std::uint32_t> {
    if (bytes.size() < at + 4) return std::nullopt;
    std::uint32_t v = 0;
    // Without the unsigned char cast, a byte such as 0x80 could be sign-extended and set all the
    // higher bits.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    at += 4;
    return v;
  };
  auto text = [&]() -> std::optional<std::string> {
    auto n = u32();
    if (!n) return std::nullopt;
    if (*n > kMaxHandoverBytes) throw std::runtime_error("the hand-over is too large");
    if (bytes.size() < at + *n) return std::nullopt;
    std::string s(bytes.substr(at, *n));
    at += *n;
    return s;
  };
  if (bytes.size() < at) return std::nullopt;
  auto count = u32();
  if (!count) return std::nullopt;
  if (*count > kMaxArguments) throw std::runtime_error("the hand-over has too many arguments");
  Handover handover;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto arg = text();
    if (!arg) return std::nullopt;
    handover.args.push_back(std::move(*arg));
  }
  auto cwd = text();
  if (!cwd) return std::nullopt;
  handover.cwd = std::move(*cwd);
  // A connection carries exactly one message, so anything after the working directory is an error.
  if (at != bytes.size()) throw std::runtime_error("the hand-over has trailing bytes");
  return handover;
}

SingleInstance::SingleInstance(std::string identifier, HandoverSink on_handover, QObject* parent)
    : QObject(parent), identifier_(std::move(identifier)), on_handover_(std::move(on_handover)) {}

void SingleInstance::claim(const Handover& own) {
  std::filesystem::path dir;
  try {
    dir = private_dir(identifier_);
  } catch (const std::exception& e) {
    log_error(std::string("[Deep Link] Running without the single-instance check: ") + e.what());
    return;
  }
  const auto socket_path = dir / (identifier_ + ".instance");
  const auto lock_path = dir / (identifier_ + ".instance.lock");

  // The lock decides who runs; it goes with the process, however it ends.
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    log_error("[Deep Link] Running without the single-instance check: cannot open " + lock_path.string() + ": " +
              std::strerror(errno));
    return;
  }
  // The descriptor stays open on purpose after success, since closing it would release the lock.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
    const QString name = QString::fromStdString(socket_path.string());
    // Must come after the lock is taken; otherwise a later launch would remove the socket of the
    // running instance.
    QLocalServer::removeServer(name);  // left behind by an instance that crashed
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    // If listening fails, this instance still runs and keeps the lock, so later launches time out
    // and end with code 1.
    if (!server_->listen(name)) {
      log_error("[Deep Link] Later launches cannot reach this instance: " + server_->errorString().toStdString());
    }
    return;
  }
  ::close(lock_fd);

  // Another instance runs: hand over and end.
  QLocalSocket socket;
  QElapsedTimer waited;
  waited.start();
  const QString name = QString::fromStdString(socket_path.string());
  // The running instance takes its lock before it listens, so the socket may not exist yet.
  // Attempts repeat with 50 ms pauses until more than 10 seconds have passed.
  while (true) {
    socket.connectToServer(name);
    if (socket.waitForConnected(1000)) break;
    if (waited.elapsed() > kConnectWaitMs) {
      log_error("[Deep Link] Could not hand over to the running instance: " + socket.errorString().toStdString());
      end_later_launch(1);
    }
    ::usleep(50'000);
  }
  const std::string message = encode_handover(own);
  socket.write(message.data(), qint64(message.size()));
  bool ok = socket.waitForBytesWritten(kIoWaitMs);
  // The running instance answers one byte once it has the whole hand-over.
  while (ok && socket.bytesAvailable() < 1) ok = socket.waitForReadyRead(kIoWaitMs);
  if (!ok) {
    log_error("[Deep Link] Could not hand over to the running instance: " + socket.errorString().toStdString());
    end_later_launch(1);
  }
  socket.disconnectFromServer();
  end_later_launch(0);
}

void SingleInstance::accept() {
  // One signal may stand for several waiting connections, so the queue is emptied each time.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!same_user(socket)) {
      socket->abort();
      continue;
    }
    // A launch that stalls is dropped.
    QTimer::singleShot(kIoWaitMs, socket, [socket] { socket->abort(); });
    // Shared with the lambda, so the bytes gathered so far survive between readyRead signals.
    auto buffer = std::make_shared<std::string>();
    auto read = [this, socket, buffer] {
      const QByteArray chunk = socket->readAll();
      buffer->append(chunk.constData(), std::size_t(chunk.size()));
      std::optional<Handover> handover;
      try {
        handover = decode_handover(*buffer);
      } catch (const std::exception&) {
        socket->abort();
        return;
      }
      if (!handover) return;
      socket->write("\x01", 1);
      socket->flush();
      // The answer is sent and the connection closed before the sink runs, so the later launch
      // does not wait for the sink's work.
      socket->disconnectFromServer();
      on_handover_(std::move(*handover));
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    // Bytes that arrived before readyRead was connected may raise no further signal, so read once
    // now; an empty buffer just counts as incomplete.
    read();
  }
}

}  // namespace velmor
