// The host side of a page's bridge object: receives invocations and events
// from the page over the web channel and sends answers and host events back.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "shell/shell.h"

class QUrl;
class QWebEnginePage;

namespace velmor {

class PageBridge : public QObject {
  Q_OBJECT
 public:
  using InvokeSink = std::function<void(Invocation)>;
  // Posts a function to the main thread; safe from any thread.
  using MainThreadPoster = std::function<void(std::function<void()>)>;

  PageBridge(QWebEnginePage* page, QString window_label, InvokeSink on_invoke, MainThreadPoster post);

  // From the page. Events go through "plugin:event|emit", under the
  // permission check like every other plugin command.
  Q_INVOKABLE void hostInvoke(int id, const QString& command, const QString& args_json);
  // A raw byte body (an ArrayBuffer or typed array), base64-encoded.
  Q_INVOKABLE void hostInvokeBytes(int id, const QString& command, const QString& body_base64);

  // To the page (main thread).
  void deliver_event(const QString& event, const QString& payload_json) { Q_EMIT hostEvent(event, payload_json); }

 Q_SIGNALS:
  void hostResponse(int id, bool ok, const QString& body);
  void hostEvent(const QString& event, const QString& payload);

 private:
  Responder responder_for(int id);
  void deliver(Invocation invocation);

  QPointer<QWebEnginePage> page_;
  QString label_;
  InvokeSink on_invoke_;
  MainThreadPoster post_;
};

// "scheme://host[:port]" of a page address.
std::string origin_of(const QUrl& url);

// The script injected at document creation: the web channel client and the
// bridge object for a window labelled `label`. Empty when the web channel
// client cannot be loaded.
QString bridge_script(const QString& label);

}  // namespace velmor
