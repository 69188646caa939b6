#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace quarv::testing {

// Sets the local time zone of the process ("UTC", "Europe/Paris") for the
// life of the value, then puts the previous one back.
class LocalTimeZone {
  public:
    explicit LocalTimeZone(const char* zone)
        : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalTimeZone() {
        if (had_) {
            qputenv("TZ", previous_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    LocalTimeZone(const LocalTimeZone&) = delete;
    LocalTimeZone& operator=(const LocalTimeZone&) = delete;

  private:
    QByteArray previous_;
    bool had_;
};

}  // namespace quarv::testing
