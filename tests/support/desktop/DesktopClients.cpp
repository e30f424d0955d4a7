/*
 * Starts the application and X client tools against a given display and reads back what they
 * report. applicationEnvironment builds the environment for launching the application; runOn runs
 * a tool to completion and returns its output, which windowGeometry parses; stopApplication ends a
 * running application.
 */
#include "DesktopClients.h"

#include <QRegularExpression>
#include <QStandardPaths>

namespace desktop_testing {

QProcessEnvironment applicationEnvironment(const QString& display, const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("VANTELOR_HOME"), home);
    // The caller's scale and startup id are removed so that only the display's own settings shape
    // the application's layout and startup messages.
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    environment.remove(QStringLiteral("VANTELOR_SCALE"));
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    for (const char* service : {"VANTELOR_WEB_API_URL", "VANTELOR_PHOTO_URL", "VANTELOR_GAME_SITE_URL", "VANTELOR_BETA_UPDATE_URL"})
        environment.insert(QString::fromLatin1(service), QStringLiteral("http://127.0.0.1:9"));
    return environment;
}

std::optional<QString> runOn(const QString& display, const QString& program, const QStringList& arguments,
                             const QByteArray& input)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    process.write(input);
    // Closing standard input lets a tool that reads it, such as xrdb, see the end of its input and
    // finish.
    process.closeWriteChannel();
    // A tool counts as failed if it takes longer than 30 s, crashes or exits with a non-zero code,
    // and then no output is returned.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool stopApplication(QProcess& app)
{
    app.terminate();
    if (app.waitForFinished(20000))
        return true;
    // SIGKILL follows only when SIGTERM brought no exit within 20 s.
    app.kill();
    app.waitForFinished(5000);
    return false;
}

bool hasTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

std::optional<QRect> windowGeometry(const QString& display, const QString& title)
{
    const std::optional<QString> text = runOn(display, QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    // xwininfo reports IsViewable only for a mapped window, so an unmapped one gives nothing.
    if (!text || !text->contains(QStringLiteral("IsViewable")))
        return std::nullopt;
    auto value = [&text](const char* name) {
        const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        // A line "Width: 397" gives 397; a field that is absent yields 0, because an empty capture
        // converts to zero.
        return line.match(*text).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

} // namespace desktop_testing
