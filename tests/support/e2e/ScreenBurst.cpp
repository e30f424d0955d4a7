// Watches the X screen named by DISPLAY and saves every picture that differs from the one before:
//     vantelor_screen_burst OUTPUT_DIR SECONDS [INTERVAL_MS]
// Pictures are "frame-NNNN-<ms since start>.png". Used to catch short-lived states (a save HUD)
// that a single screenshot would miss.

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QThread>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        QTextStream(stderr) << "usage: vantelor_screen_burst OUTPUT_DIR SECONDS [INTERVAL_MS]\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    const qint64 duration = qint64(QByteArray(argv[2]).toDouble() * 1000);
    const int interval = argc > 3 ? QByteArray(argv[3]).toInt() : 40;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;

    QElapsedTimer clock;
    clock.start();
    QImage previous;
    int saved = 0;
    while (clock.elapsed() < duration) {
        const qint64 at = clock.elapsed();
        const QImage picture = screen->grabWindow(0).toImage();
        if (!picture.isNull() && picture != previous) {
            picture.save(out.filePath(QString::asprintf("frame-%04d-%06lld.png", saved++, static_cast<long long>(at))), "PNG");
            previous = picture;
        }
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, interval - (clock.elapsed() - at))));
    }
    QTextStream(stdout) << saved << " pictures\n";
    return 0;
}
