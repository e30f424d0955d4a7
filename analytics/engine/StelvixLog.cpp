#include "StelvixLog.h"

#include "TallyApp.h"

#include <QDebug>

#include <typeinfo>

namespace stelvix {

void debugLog(const QString& text)
{
    if (TallyApp::sharedInstance().logEnabled())
        qInfo().noquote() << QStringLiteral("Stelvix: %1").arg(text);
}

void logException(const std::exception& exception)
{
    qWarning().noquote() << QStringLiteral("Exception occurred: %1, %2")
                                .arg(QString::fromUtf8(exception.what()), QString::fromLatin1(typeid(exception).name()));
}

} // namespace stelvix
