/*
 * Adds a PulseAudio sine source of its own through the pactl command line and points this process
 * at it through PULSE_SOURCE. The constructor loads the module and remembers its index, and
 * unload() or the destructor removes it. A load that fails leaves the object unloaded and the
 * environment untouched.
 */
#include "PulseTestSource.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

// Waits up to 5 s. `ok` is set only for a normal exit with code 0, and the trimmed standard output
// is returned; load-module prints the new module's index there.
QString pactl(const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    const bool finished = process.waitForFinished(5000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

bool PulseTestSource::serverAvailable()
{
    // Only the environment variable is checked; the server itself is not contacted.
    return qEnvironmentVariableIsSet("VANTELOR_TEST_PULSE");
}

PulseTestSource::PulseTestSource()
{
    static int counter = 0;
    // The process id and a per-process counter keep the names of sources from several test
    // processes and instances apart.
    name_ = QStringLiteral("vantelor_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    bool ok = false;
    const QString index = pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                 QStringLiteral("source_name=") + name_, QStringLiteral("frequency=880"), QStringLiteral("rate=44100")},
                                &ok);
    // On failure module_ stays -1, so isLoaded() is false and unload() does nothing.
    if (!ok)
        return;
    module_ = index.toInt();
    qputenv("PULSE_SOURCE", name_.toUtf8());
}

PulseTestSource::~PulseTestSource()
{
    unload();
    qunsetenv("PULSE_SOURCE");
}

bool PulseTestSource::unload()
{
    if (module_ < 0)
        return false;
    bool ok = false;
    pactl({QStringLiteral("unload-module"), QString::number(module_)}, &ok);
    // The index is cleared even when pactl fails, so a second unload() or the destructor does not
    // try again.
    module_ = -1;
    return ok;
}
