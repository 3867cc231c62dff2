// One running instance per application identifier and user. The first
// launch holds a lock file and listens on a local socket in the user's
// runtime folder; a later launch finds the lock taken, sends its argument
// list and working directory over the socket and ends with exit code 0.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "shell/shell.h"

class QLocalServer;
class QLocalSocket;

namespace velmor {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  using HandoverSink = std::function<void(Handover)>;
  SingleInstance(std::string identifier, HandoverSink on_handover, QObject* parent);

  // Returns in the running instance only; see Shell::claim_single_instance.
  void claim(const Handover& own);

 private:
  void accept();

  std::string identifier_;
  HandoverSink on_handover_;
  QLocalServer* server_ = nullptr;
};

// The hand-over on the wire: a marker, the argument count, each argument and
// then the working directory as length-prefixed bytes (so that arguments
// reach the running instance unchanged, whatever their encoding).
std::string encode_handover(const Handover& handover);
// Nothing while `bytes` is incomplete; throws std::runtime_error when it is
// not a hand-over at all.
std::optional<Handover> decode_handover(std::string_view bytes);

}  // namespace velmor
