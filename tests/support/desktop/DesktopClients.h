#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// The application and X tools run against a private X server.
namespace desktop_testing {

// The application's environment on the display, with a home of its own, Qt's X platform and the
// maker's services out of reach; no scale or startup id of the caller's.
QProcessEnvironment applicationEnvironment(const QString& display, const QString& home);

// Runs an X client on the display to its end, with the input on its standard input; its output,
// or nothing when it failed.
std::optional<QString> runOn(const QString& display, const QString& program, const QStringList& arguments,
                             const QByteArray& input = {});

// Ends the application as a session does (SIGTERM); false when it had to be killed.
bool stopApplication(QProcess& app);

// Whether every tool is on the PATH.
bool hasTools(std::initializer_list<const char*> tools);

// The mapped top-level window of that title on the display, in pixels.
std::optional<QRect> windowGeometry(const QString& display, const QString& title);

} // namespace desktop_testing
