/*
 * Installs a process-wide Qt message handler that keeps painting warnings in a mutex-guarded list
 * and passes other messages on to the handler it replaced, which the static handler reads from
 * g_previous.
 */
#include "PaintingWarnings.h"

#include <QMutex>

namespace {
QMutex g_lock;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
} // namespace

PaintingWarnings::PaintingWarnings()
{
    QMutexLocker lock(&g_lock);
    g_messages.clear();
    // The replaced handler is kept in the instance for restoring and in g_previous for the static
    // handler to forward to.
    previous_ = qInstallMessageHandler(&PaintingWarnings::handle);
    g_previous = previous_;
}

PaintingWarnings::~PaintingWarnings()
{
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&g_lock);
    g_previous = nullptr;
}

QStringList PaintingWarnings::messages() const
{
    QMutexLocker lock(&g_lock);
    return g_messages;
}

void PaintingWarnings::clear()
{
    QMutexLocker lock(&g_lock);
    g_messages.clear();
}

bool PaintingWarnings::isPaintingWarning(const QString& message)
{
    // Plain, case-sensitive substring matches anywhere in the message.
    static const char* const kMarks[] = {"QPainter", "Painter not active", "paint device", "QWidget::repaint",
                                         "QWidget::render", "QPixmap::", "QBackingStore", "QGraphicsEffect"};
    for (const char* mark : kMarks)
        if (message.contains(QLatin1String(mark)))
            return true;
    return false;
}

void PaintingWarnings::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&g_lock);
        // Debug and info messages are never captured; captured warnings are swallowed, not
        // forwarded.
        if (type != QtDebugMsg && type != QtInfoMsg && isPaintingWarning(message)) {
            g_messages << message;
            return;
        }
        // Copied under the lock but called outside it, so a previous handler that logs again
        // re-enters handle without blocking on the non-recursive g_lock.
        previous = g_previous;
    }
    if (previous)
        previous(type, context, message);
}
