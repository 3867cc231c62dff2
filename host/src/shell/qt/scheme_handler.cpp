#include "shell/qt/scheme_handler.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/diagnostics.h"
#include "assets/embedded_assets.h"
#include "config/app_config.h"

namespace velmor {

void register_asset_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(kAssetScheme.data(), qsizetype(kAssetScheme.size())));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure so that pages get a secure context (clipboard, service workers);
  // CORS-enabled so that module scripts and workers load from it.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ViewSourceAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(const EmbeddedAssets& assets, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kAssetHost.data(), qsizetype(kAssetHost.size()))) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (job->requestMethod() != "GET" && job->requestMethod() != "HEAD") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The lookup does its own percent-decoding, so hand it the encoded path.
  const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
  std::optional<AssetResponse> response;
  try {
    response = serve_asset(assets_, std::string_view(path.constData(), std::size_t(path.size())));
  } catch (const std::exception& e) {
    log_error(std::string("[Assets] Serving ") + path.toStdString() + " failed: " + e.what());
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  if (!response) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(reinterpret_cast<const char*>(response->body.data()), qsizetype(response->body.size()));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(response->content_type), buffer);
}

}  // namespace velmor
