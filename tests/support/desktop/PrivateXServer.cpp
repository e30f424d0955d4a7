/*
 * Runs Xvfb on a free display for the lifetime of the object and sets its resources and work area
 * with the X tools. The constructor tries random display numbers until one server answers;
 * display() stays empty if every try fails. The setters run their tool through runOn on that
 * display, and stop() ends the server on failure and on destruction.
 */
#include "PrivateXServer.h"

#include "DesktopClients.h"
#include "TestHelpers.h"

#include <QFile>
#include <QRandomGenerator>

PrivateXServer::PrivateXServer(const QSize& size)
{
    // Up to five tries, each on a random display from 2000 to 4999; the loop ends at the first
    // that starts.
    for (int attempt = 0; attempt < 5 && display_.isEmpty(); ++attempt)
        tryStart(size, 2000 + QRandomGenerator::global()->bounded(3000));
}

PrivateXServer::~PrivateXServer()
{
    stop();
}

bool PrivateXServer::mergeResources(const QByteArray& lines) const
{
    // -nocpp passes the lines to the database as they are, without the C preprocessor.
    return desktop_testing::runOn(display_, QStringLiteral("xrdb"), {QStringLiteral("-nocpp"), QStringLiteral("-merge")}, lines)
        .has_value();
}

bool PrivateXServer::setWorkArea(const QRect& area) const
{
    // QRect(0, 30, 1280, 690) becomes "0, 30, 1280, 690", four 32-bit cardinals as the "32c"
    // format declares.
    const QString value = QStringLiteral("%1, %2, %3, %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    return desktop_testing::runOn(display_, QStringLiteral("xprop"),
                                  {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_WORKAREA"),
                                   QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WORKAREA"), value})
        .has_value();
}

void PrivateXServer::tryStart(const QSize& size, int number)
{
    const QString display = QStringLiteral(":%1").arg(number);
    // A lock file or socket means another server holds that number, so the try is skipped before
    // anything starts.
    if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
        QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        return;
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                           QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server_.waitForStarted(10000))
        return;
    // Ready once a client gets in (-noreset: its leaving does not restart the server); a server
    // that lost its display to another one ends.
    const bool ready = testing_support::waitUntil(
        [&] { return server_.state() != QProcess::Running || answers(display); }, std::chrono::seconds(20));
    // The wait also ends when Xvfb exits, which counts as failure here.
    if (ready && server_.state() == QProcess::Running)
        display_ = display;
    else
        stop();
}

bool PrivateXServer::answers(const QString& display)
{
    QProcess probe;
    probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
    // xdpyinfo succeeds only once it has connected to the display.
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

void PrivateXServer::stop()
{
    // stop() does nothing when the server is not running, so calling it after a failed try and
    // again from the destructor is harmless.
    if (server_.state() == QProcess::NotRunning)
        return;
    server_.terminate();
    if (!server_.waitForFinished(10000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}
