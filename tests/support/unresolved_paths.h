#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace quarv::testing {

// A path that is no regular file's, for the readers and writers of files.
struct UnresolvedPathCase {
    const char* name;
    QString path;
    // A dangling link into an existing folder names nothing: a reader takes
    // it as "no file yet" and a writer makes the file it points to. Every
    // other case names something that is no regular file.
    bool namesNothing;
};

// A folder holding, beside a plain file, paths that do not lead to a regular
// file: a loop of two links, a link to itself, a link and a path that run
// through the plain file as if it were a folder, and a dangling link. Each
// name ends in `suffix`, so a reader that adds its extension finds the same
// path.
class UnresolvedPaths {
  public:
    explicit UnresolvedPaths(const QString& suffix) {
        const auto at = [this, &suffix](const char* name) {
            return dir_.filePath(QString::fromLatin1(name) + suffix);
        };
        QFile plain(dir_.filePath(QStringLiteral("plain.txt")));
        made_ = plain.open(QIODevice::WriteOnly) && plain.write("plain") == 5;
        plain.close();
        made_ = made_ && QFile::link(at("loop-b"), at("loop-a")) &&
                QFile::link(at("loop-a"), at("loop-b")) && QFile::link(at("self"), at("self")) &&
                QFile::link(dir_.filePath(QStringLiteral("plain.txt/inner")) + suffix,
                            at("through-file")) &&
                QFile::link(at("missing"), at("dangling"));
        cases_ = {
            {"loop of two links", at("loop-a"), false},
            {"link to itself", at("self"), false},
            {"link through a file", at("through-file"), false},
            {"path through a file", dir_.filePath(QStringLiteral("plain.txt/inner")) + suffix,
             false},
            {"dangling link into an existing folder", at("dangling"), true},
        };
        before_ = listing();
    }

    bool made() const { return made_; }
    const std::vector<UnresolvedPathCase>& cases() const { return cases_; }
    // The file a dangling link points to, made by a writer.
    QString danglingTarget() const { return QFileInfo(cases_.back().path).symLinkTarget(); }

    // Each entry of the folder and what it is: a link with its target, or a
    // file with its bytes.
    QStringList listing() const {
        QStringList entries;
        const QDir dir(dir_.path());
        for (const QFileInfo& entry : dir.entryInfoList(
                 QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            if (entry.isSymLink()) {
                entries << entry.fileName() + QStringLiteral(" -> ") + entry.symLinkTarget();
            } else {
                QFile file(entry.filePath());
                entries << entry.fileName() + QStringLiteral(": ") +
                               QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                : QByteArray());
            }
        }
        return entries;
    }
    // The folder as it was made.
    const QStringList& listingBefore() const { return before_; }

  private:
    QTemporaryDir dir_;
    bool made_ = false;
    std::vector<UnresolvedPathCase> cases_;
    QStringList before_;
};

}  // namespace quarv::testing
