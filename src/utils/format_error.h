#pragma once

#include <QString>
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

// The text to show for a caught error: a FormatError's own message, else
// what() read as UTF-8.
inline QString errorMessage(const std::exception& error) {
    if (const auto* format = dynamic_cast<const FormatError*>(&error)) {
        return format->message();
    }
    return QString::fromUtf8(error.what());
}

}  // namespace quarv
