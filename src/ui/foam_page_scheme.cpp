/*
 * Serves a web page and its files to Qt WebEngine under a custom URL scheme, and prepares the
 * engine's start. The scheme registration and the Chromium flags come before the application
 * object; the handler then answers each request from the page text held in memory or from a folder
 * on disk. The start check only reports a reason as text and changes nothing.
 */
#include "ui/foam_page_scheme.h"

#include <unistd.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace quarv {
namespace {

constexpr char kHost[] = "app";
constexpr char kPagePath[] = "/foam_simulation.html";

QByteArray mimeTypeOf(const QString& path) {
    if (path.endsWith(QStringLiteral(".js"))) {
        return "text/javascript";
    }
    if (path.endsWith(QStringLiteral(".html"))) {
        return "text/html";
    }
    return "text/plain";
}

// Hands `bytes` to the job; the buffer is deleted with the job.
void reply(QWebEngineUrlRequestJob* job, const QByteArray& mimeType, QByteArray bytes) {
    // On the heap because the engine reads the device after this function has returned.
    auto* buffer = new QBuffer(job);
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(mimeType, buffer);
}

}  // namespace

void registerFoamPageScheme() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QWebEngineUrlScheme scheme(kFoamPageScheme);
    // Host syntax gives the URLs a host part without port or user information, which is the form
    // foamPageUrl builds and requestStarted checks.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure and CORS-enabled so that the page may load its script modules.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QString chromiumFlagsAllowingSoftwareWebGl(const QString& userFlags) {
    const QLatin1String ignoreBlocklist("--ignore-gpu-blocklist");
    const QString flags = userFlags.trimmed();
    // Compares whole words, so a longer flag that merely contains this text does not count. The
    // text comes back untrimmed here so that allowSoftwareWebGl sees no difference and leaves the
    // variable alone.
    if (flags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(ignoreBlocklist)) {
        return userFlags;
    }
    // An empty setting becomes the flag alone; "--foo" becomes "--foo --ignore-gpu-blocklist".
    return flags.isEmpty() ? QString(ignoreBlocklist) : flags + QLatin1Char(' ') + ignoreBlocklist;
}

void allowSoftwareWebGl() {
    const QString userFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    const QString flags = chromiumFlagsAllowingSoftwareWebGl(userFlags);
    if (flags != userFlags) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.toLocal8Bit());
    }
}

std::optional<QString> webEngineStartRefusal(unsigned userId, bool disableSandboxSet,
                                             const QString& chromiumFlags) {
    const bool sandboxOff =
        disableSandboxSet ||
        chromiumFlags.split(QLatin1Char(' ')).contains(QLatin1String("--no-sandbox"));
    if (userId != 0 || sandboxOff) {
        return std::nullopt;
    }
    return QStringLiteral(
        "le moteur web refuse de démarrer sous root avec son bac à sable (lancez Quarv par "
        "\"make run\" ou avec QTWEBENGINE_DISABLE_SANDBOX=1)");
}

std::optional<QString> webEngineStartRefusal() {
    return webEngineStartRefusal(geteuid(),
                                 qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                                 qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
}

QString foamPageUrl() {
    return QString::fromLatin1(kFoamPageScheme) + QStringLiteral("://") +
           QString::fromLatin1(kHost) + QString::fromLatin1(kPagePath);
}

FoamPageSchemeHandler::FoamPageSchemeHandler(QString pageDirectory, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), pageDirectory_(std::move(pageDirectory)) {}

void FoamPageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QString path = url.path();
    // Matched before the disk is consulted, so a file of this name in the folder is never read.
    // The text is whatever setPage stored last.
    if (path == QLatin1String(kPagePath)) {
        reply(job, "text/html", page_);
        return;
    }
    // Only files inside the page's folder, however the path is spelled.
    const QString root = QFileInfo(pageDirectory_).canonicalFilePath();
    // The canonical path has ".." and symbolic links resolved and is empty for a missing file. The
    // prefix test below therefore compares real locations, and its added slash keeps a sibling
    // such as "pages-old" from passing for "pages".
    const QString file = QFileInfo(pageDirectory_ + path).canonicalFilePath();
    QFile source(file);
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + QLatin1Char('/')) ||
        !source.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    reply(job, mimeTypeOf(file), source.readAll());
}

}  // namespace quarv
