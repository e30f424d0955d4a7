#include "DesktopScale.h"

#include "MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

struct MeasuredScreen {
    QRect geometry;
    QRect available;
    double devicePixelRatio = 1.0;
};

// The primary screen as Qt sees it, read through a short-lived application object: the scale
// factor must be known before the real one is made.
std::optional<MeasuredScreen> measurePrimaryScreen(int argc, char** argv)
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
    std::optional<MeasuredScreen> measured;
    {
        QGuiApplication probe(count, arguments.data());
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && !screen->geometry().isEmpty())
            measured = MeasuredScreen{screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()};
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

QRect inPixels(const QRect& rect, double ratio)
{
    return QRect(qRound(rect.x() * ratio), qRound(rect.y() * ratio), qRound(rect.width() * ratio),
                 qRound(rect.height() * ratio));
}

} // namespace

double DesktopScale::forScreen(const QRect& geometry, const QRect& availableGeometry, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    const QRect screen = inPixels(geometry, ratio);
    const QRect available = availableGeometry.isEmpty() ? screen : inPixels(availableGeometry, ratio);
    const int height = std::min(available.height() - kTitleBarHeight, screen.height() - kBareScreenRoom);
    const int width = available.width() - kFrameWidth;
    const double fits = std::min(double(height) / MainWindow::kCanvasHeight, double(width) / MainWindow::kCanvasWidth);
    const double stepped = std::floor(fits * 100.0 + 1e-9) / 100.0;
    const double product = std::max(kSmallest, std::min(stepped, kLargest * ratio));
    return product / ratio;
}

double DesktopScale::forRequest(double requested, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    return std::max(requested, kSmallest / ratio);
}

QByteArray DesktopScale::environmentValue(double factor)
{
    if (!(factor > 0.0))
        return QByteArray::number(factor);
    const double unit = std::pow(10.0, std::floor(std::log10(factor)) - (kWrittenDigits - 1));
    // Rounded up to the last digit written; a quotient that is a whole number but for the
    // division's own rounding stays as it is (0.952, not 0.952000001).
    return QByteArray::number(std::ceil(factor / unit - 1e-6) * unit, 'g', kWrittenDigits);
}

void DesktopScale::prepare(int argc, char** argv)
{
    // The desktop's ratio as measured includes a scale the user gave Qt (QT_SCALE_FACTOR,
    // QT_SCREEN_SCALE_FACTORS) as it includes Xft.dpi; ours multiplies the user's global factor.
    const double userFactor = parsedScale(qgetenv("QT_SCALE_FACTOR"));
    const std::optional<MeasuredScreen> screen = measurePrimaryScreen(argc, argv);
    const double ratio = screen ? screen->devicePixelRatio : 1.0;
    const double requested = parsedScale(qgetenv("VANTELOR_SCALE"));
    double scale = kLargest;
    if (requested > 0.0) {
        scale = forRequest(requested, ratio);
        if (scale != requested)
            qWarning() << "VANTELOR_SCALE" << requested << "on a desktop drawing" << ratio
                       << "pixels per point leaves the window fewer pixels than points - drawing at" << scale;
    } else if (screen) {
        scale = forScreen(screen->geometry, screen->available, ratio);
    }
    qInfo().noquote() << QStringLiteral("desktop scale: %1 (the desktop's %2 times %1: %3 pixels per point)")
                             .arg(scale, 0, 'g', 6)
                             .arg(ratio, 0, 'g', 6)
                             .arg(scale * ratio, 0, 'g', 6);
    qputenv("QT_SCALE_FACTOR", environmentValue(userFactor > 0.0 ? userFactor * scale : scale));
}
