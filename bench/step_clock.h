#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace quarv {

// The development tools' stopwatch: prints the time since the last step and
// restarts.
class StepClock {
  public:
    StepClock() { timer_.start(); }
    void step(const QString& what) {
        const double ms = static_cast<double>(timer_.nsecsElapsed()) / 1e6;
        std::printf("%10.3f ms  %s\n", ms, what.toUtf8().constData());
        timer_.restart();
    }

  private:
    QElapsedTimer timer_;
};

}  // namespace quarv
