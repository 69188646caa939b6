#include "config/user_preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "utils/bounded_read.h"

namespace quarv {
namespace {

std::optional<QString> refusalOf(const QString& path) {
    if (std::optional<QString> reason = irregularFileReason(path)) {
        return reason;
    }
    if (QFileInfo(path).size() > UserPreferences::kMaxFileBytes) {
        return fileTooLargeReason(UserPreferences::kMaxFileBytes);
    }
    return std::nullopt;
}

}  // namespace

UserPreferences::UserPreferences(const QString& path) : path_(path), refusal_(refusalOf(path)) {
    QString served = path;
    if (refusal_) {
        scratch_ = std::make_unique<QTemporaryDir>();
        served = scratch_->filePath(QStringLiteral("preferences.ini"));
    }
    settings_ = std::make_unique<QSettings>(served, QSettings::IniFormat);
}

QString UserPreferences::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QCoreApplication::organizationName() + QLatin1Char('/') +
                  QCoreApplication::applicationName() + QStringLiteral(".conf"));
}

}  // namespace quarv
