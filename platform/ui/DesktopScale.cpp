#include "DesktopScale.h"

#include "MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The primary screen's geometry and available area, read through a short-lived application
// object: the scale factor must be known before the real one is made.
bool measurePrimaryScreen(int argc, char** argv, QRect* geometry, QRect* available)
{
    static char program[] = "vantelor";
    std::vector<char*> arguments;
    if (argc > 0 && argv)
        arguments.assign(argv, argv + argc);
    else
        arguments.push_back(program);
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;
    // The X platform takes the launcher's startup id out of the environment; it belongs to the
    // real window, which tells the launcher that the start is complete.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    bool measured = false;
    {
        QGuiApplication probe(count, arguments.data());
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && !screen->geometry().isEmpty()) {
            *geometry = screen->geometry();
            *available = screen->availableGeometry();
            measured = true;
        }
    }
    if (!startupId.isEmpty())
        qputenv("DESKTOP_STARTUP_ID", startupId);
    return measured;
}

double parsedScale(const QByteArray& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > 0.0 ? value : 0.0;
}

} // namespace

double DesktopScale::forScreen(const QRect& geometry, const QRect& availableGeometry)
{
    const QRect available = availableGeometry.isEmpty() ? geometry : availableGeometry;
    const int height = std::min(available.height() - kTitleBarHeight, geometry.height() - kBareScreenRoom);
    const int width = available.width() - kFrameWidth;
    const double fits = std::min(double(height) / MainWindow::kCanvasHeight, double(width) / MainWindow::kCanvasWidth);
    const double stepped = std::floor(fits * 100.0 + 1e-9) / 100.0;
    return std::clamp(stepped, kSmallest, kLargest);
}

void DesktopScale::prepare(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return;
    double scale = parsedScale(qgetenv("VANTELOR_SCALE"));
    if (scale > 0.0 && scale < kSmallest) {
        qWarning() << "VANTELOR_SCALE" << scale << "is below" << kSmallest << "- drawing at" << kSmallest;
        scale = kSmallest;
    }
    if (scale <= 0.0) {
        QRect geometry;
        QRect available;
        scale = measurePrimaryScreen(argc, argv, &geometry, &available) ? forScreen(geometry, available) : kLargest;
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale, 'g', 6));
}
