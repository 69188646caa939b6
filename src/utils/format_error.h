#pragma once

#include <QString>
#include <new>
#include <stdexcept>

namespace quarv {

// A structural fault in a file or an aborted export, carrying the fixed
// message that is shown to the user.
class FormatError : public std::runtime_error {
  public:
    explicit FormatError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }

  private:
    QString message_;
};

// What a reader says when memory runs out before a file is read: the file
// is too large for the memory at hand.
inline QString outOfMemoryReason() {
    return QStringLiteral("File too large to open in the memory at hand.");
}

// The text to show for a caught error: a FormatError's own message,
// `outOfMemoryReason()` when memory ran out, else what() read as UTF-8.
inline QString errorMessage(const std::exception& error) {
    if (const auto* format = dynamic_cast<const FormatError*>(&error)) {
        return format->message();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return outOfMemoryReason();
    }
    return QString::fromUtf8(error.what());
}

}  // namespace quarv
