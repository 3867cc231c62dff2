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
  bool fallback = false;
  const AssetEntry* entry =
      resolve_asset(assets_, std::string_view(path.constData(), std::size_t(path.size())), &fallback);
  if (!entry) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Inflated straight into the reply's buffer, which goes with the job.
  QByteArray body(qsizetype(entry->size), Qt::Uninitialized);
  try {
    decompress_entry_into(assets_, *entry,
                          std::span(reinterpret_cast<unsigned char*>(body.data()), std::size_t(body.size())));
  } catch (const std::exception& e) {
    log_error(std::string("[Assets] Serving ") + path.toStdString() + " failed: " + e.what());
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  const std::string_view type = fallback ? std::string_view("text/html") : content_type_for(entry->key);
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray(type.data(), qsizetype(type.size())), buffer);
}

}  // namespace velmor
