// Development tool: shows the 500-shape board with its toolpath preview in a
// board canvas, pans and zooms it for `seconds` (one step every 16 ms), then
// lets it rest. For looking at the moving and the resting frames under a
// screenshot tool; prints the mean time of a moving step.
//
//   board_view_tool [seconds]

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "bench_boards.h"
#include "ui/board_canvas.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3;
    quarv::BoardCanvas canvas;
    canvas.resize(1500, 900);
    quarv::BoardPaintInput board = quarv::bench::boardOfShapes();
    canvas.setFrame(board, std::nullopt);
    canvas.show();

    QElapsedTimer clock;
    clock.start();
    QTimer steps;
    int count = 0;
    qint64 paintNs = 0;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        const double t = static_cast<double>(clock.elapsed()) / 1000;
        if (t > seconds) {
            steps.stop();
            if (count > 0) {
                std::printf("%d moving steps, %.2f ms each\n", count,
                            static_cast<double>(paintNs) / count / 1e6);
            }
            return;
        }
        board.pan = QPointF(20 - 120 * std::sin(t), 20 + 60 * std::sin(2 * t));
        board.ppm = 1.8 * (1 + 0.4 * std::sin(1.5 * t));
        canvas.setFrame(board, std::nullopt);
        QElapsedTimer paint;
        paint.start();
        canvas.repaint();
        paintNs += paint.nsecsElapsed();
        ++count;
    });
    steps.start(16);
    return QApplication::exec();
}
