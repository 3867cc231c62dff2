// Serves the embedded web client under the application's asset scheme.
#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace velmor {

struct EmbeddedAssets;

// Registers the asset scheme with the web engine; must run before the
// application object exists.
void register_asset_scheme();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  AssetSchemeHandler(const EmbeddedAssets& assets, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const EmbeddedAssets& assets_;
};

}  // namespace velmor
