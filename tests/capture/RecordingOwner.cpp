/*
 * Finds the application's main thread, which RecordingOwner compares each event's thread against.
 */
#include "RecordingOwner.h"

#include <QCoreApplication>

QThread* RecordingOwner::qApp_thread()
{
    // Needs a QCoreApplication to exist, since instance() is null before one is made.
    return QCoreApplication::instance()->thread();
}
