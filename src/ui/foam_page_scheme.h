#pragma once

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <optional>

namespace quarv {

// The 3D foam page is served to the web view under its own URL scheme rather
// than handed over as one HTML string: the page carries the whole scene, and
// scenes of several megabytes are beyond what a string load accepts.
// "quarv-foam://app/foam_simulation.html" is the page with its scene; every
// other path names a file of the page's folder (three.js and its add-on).
inline constexpr char kFoamPageScheme[] = "quarv-foam";

// Declares the scheme to the web engine and lets it share OpenGL contexts
// with the window, as it requires. Must run once before the QApplication is
// constructed (main() and the test runner call it).
void registerFoamPageScheme();

// Chromium keeps WebGL off on its GPU blocklist, which holds the software
// renderer (Mesa llvmpipe) that machines without a GPU driver draw with; the
// 3D foam page then only says that WebGL is missing. The flags the engine is
// started with: the user's own, followed by --ignore-gpu-blocklist unless
// they hold it already.
QString chromiumFlagsAllowingSoftwareWebGl(const QString& userFlags);
// Writes those flags into QTWEBENGINE_CHROMIUM_FLAGS, which the engine reads
// once when it starts: must run before the QApplication is constructed.
void allowSoftwareWebGl();

// Why the web engine cannot start in this process, or nothing. Under root
// its sandbox refuses to start and takes the whole process down with it,
// unless the sandbox was switched off for the run (`make run` does it for
// root; the program never does). Given the user id, whether
// QTWEBENGINE_DISABLE_SANDBOX is set (to anything, as the engine reads it)
// and QTWEBENGINE_CHROMIUM_FLAGS.
std::optional<QString> webEngineStartRefusal(unsigned userId, bool disableSandboxSet,
                                             const QString& chromiumFlags);
// The same for this process.
std::optional<QString> webEngineStartRefusal();

// The URL of the page with its scene.
QString foamPageUrl();

class FoamPageSchemeHandler : public QWebEngineUrlSchemeHandler {
  public:
    // `pageDirectory` holds the page's own files; nothing outside it is served.
    explicit FoamPageSchemeHandler(QString pageDirectory, QObject* parent = nullptr);

    // The page text served at the page's URL from now on.
    void setPage(QByteArray html) { page_ = std::move(html); }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    QString pageDirectory_;
    QByteArray page_;
};

}  // namespace quarv
