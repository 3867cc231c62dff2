/*
 * Carries calls from a page into the shell and the answers back. hostInvoke and hostInvokeBytes
 * build an Invocation, deliver stamps it with the window's label and the page's origin, and
 * on_invoke_ takes it from there. The answer comes back through a Responder that posts to the main
 * thread and emits hostResponse with the id the page chose. bridge_script assembles the script
 * that forms the page's end.
 */
#include "shell/qt/page_bridge.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <QVariantList>
#include <QWebEnginePage>

#include "config/app_config.h"

// The bridge script lives in a resource of this static library, which the
// linker would otherwise drop.
static void init_bridge_resource() { Q_INIT_RESOURCE(bridge); }

namespace velmor {
namespace {

QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

PageBridge::PageBridge(QWebEnginePage* page, QString window_label, InvokeSink on_invoke, MainThreadPoster post)
    : QObject(page),
      page_(page),
      label_(std::move(window_label)),
      on_invoke_(std::move(on_invoke)),
      post_(std::move(post)) {}

// QUrl::port() is -1 when the address names no port, so only an explicit one is added, as in
// ":8080".
std::string origin_of(const QUrl& url) {
  QString origin = url.scheme() + QStringLiteral("://") + url.host();
  if (url.port() != -1) origin += QLatin1Char(':') + QString::number(url.port());
  return origin.toStdString();
}

Responder PageBridge::responder_for(int id) {
  // The answer may come after the page and its bridge are gone. The QPointer is tested inside the
  // posted function, on the main thread, and a late answer is then dropped.
  QPointer<PageBridge> self(this);
  auto post = post_;
  return Responder([self, post, id](bool ok, std::string body) {
    post([self, id, ok, body = std::move(body)] {
      if (self) Q_EMIT self->hostResponse(id, ok, QString::fromStdString(body));
    });
  });
}

void PageBridge::deliver(Invocation invocation) {
  // Label and origin are taken from the host's own objects, never from the page's arguments,
  // because permissions are judged by them.
  invocation.window_label = label_.toStdString();
  invocation.webview_label = invocation.window_label;
  invocation.origin = page_ ? origin_of(page_->url()) : std::string();
  on_invoke_(std::move(invocation));
}

void PageBridge::hostInvoke(int id, const QString& command, const QString& args_json) {
  // Made before the arguments are parsed, so that bad JSON is also answered under the page's id.
  Responder responder = responder_for(id);
  Json args = Json::parse(args_json.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) {
    responder.reject("The arguments of " + command.toStdString() + " are not valid JSON");
    return;
  }
  Invocation invocation;
  invocation.command = command.toStdString();
  invocation.args = std::move(args);
  invocation.responder = std::move(responder);
  deliver(std::move(invocation));
}

void PageBridge::hostInvokeBytes(int id, const QString& command, const QString& body_base64) {
  Invocation invocation;
  invocation.command = command.toStdString();
  invocation.args = Json::object();
  invocation.raw_body = QByteArray::fromBase64(body_base64.toLatin1()).toStdString();
  invocation.responder = responder_for(id);
  deliver(std::move(invocation));
}

QString bridge_script(const QString& label) {
  static const QString channel = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  // Both texts are read once per process, and a failed read is kept as well. The comma operator
  // registers the resource before it is read.
  static const QString bridge = (init_bridge_resource(), read_resource(QStringLiteral(":/velmor/bridge.js")));
  if (channel.isEmpty() || bridge.isEmpty()) return {};
  // A JSON array holding the two texts, spread into the function's arguments.
  const QString arguments =
      QString::fromUtf8(QJsonDocument::fromVariant(
                            QVariantList{label, QString::fromUtf8(kAssetScheme.data(), qsizetype(kAssetScheme.size()))})
                            .toJson(QJsonDocument::Compact));
  // Everything runs inside one function so that the channel client's names
  // stay out of the page's global scope.
  return QStringLiteral("(function (__velmorLabel, __velmorAssetScheme) {\n") + channel + QStringLiteral("\n") +
         bridge + QStringLiteral("\n}).apply(null, ") + arguments + QStringLiteral(");\n");
}

}  // namespace velmor
