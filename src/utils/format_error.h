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

}  // namespace quarv
