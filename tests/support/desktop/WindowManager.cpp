#include "WindowManager.h"

#include "DesktopClients.h"
#include "TestHelpers.h"

#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The numbers of a CARDINAL property as xprop prints it ("NAME(CARDINAL) = 0, 48, 1366, 720").
QList<int> cardinals(const QString& printed)
{
    QList<int> numbers;
    const qsizetype equals = printed.indexOf(QLatin1Char('='));
    if (equals < 0)
        return numbers;
    for (const QString& item : printed.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = item.trimmed().toInt(&ok);
        if (!ok)
            return {};
        numbers.append(value);
    }
    return numbers;
}

} // namespace

WindowManager::WindowManager(const QString& display)
    : display_(display)
{
    if (display.isEmpty() || !isInstalled() || !config_.isValid())
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Its packaged settings, not those of whoever runs the tests.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(10000))
        return;
    running_ = testing_support::waitUntil(
        [&] {
            const std::optional<QString> check = desktop_testing::runOn(
                display_, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return process_.state() != QProcess::Running || (check && check->contains(QStringLiteral("window id")));
        },
        std::chrono::seconds(20))
        && process_.state() == QProcess::Running;
}

WindowManager::~WindowManager()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool WindowManager::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

std::optional<QRect> WindowManager::workArea() const
{
    const std::optional<QString> printed =
        desktop_testing::runOn(display_, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QList<int> numbers = printed ? cardinals(*printed) : QList<int>();
    if (numbers.size() < 4)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool WindowManager::waitForWorkArea(const QRect& area, std::chrono::milliseconds timeout) const
{
    return testing_support::waitUntil([&] { return workArea() == area; }, timeout);
}

std::optional<QRect> WindowManager::frameOf(const QString& title) const
{
    const std::optional<QString> info = desktop_testing::runOn(display_, QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    const std::optional<QRect> window = desktop_testing::windowGeometry(display_, title);
    if (!info || !window)
        return std::nullopt;
    const QString id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-fA-F]+)")).match(*info).captured(1);
    const std::optional<QString> printed = desktop_testing::runOn(
        display_, QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QList<int> extents = printed ? cardinals(*printed) : QList<int>(); // left, right, top, bottom
    if (extents.size() != 4)
        return std::nullopt;
    return window->adjusted(-extents[0], -extents[2], extents[1], extents[3]);
}
