/*
 * Returns fixed identity strings; version and short version both expand the same build-time
 * version macro.
 */
#include "AppBundle.h"

QString AppBundle::identifier()
{
    return QStringLiteral("com.vantelor.vantelor");
}

QString AppBundle::version()
{
    return QStringLiteral(VANTELOR_VERSION);
}

QString AppBundle::shortVersion()
{
    return QStringLiteral(VANTELOR_VERSION);
}

QString AppBundle::displayName()
{
    return QStringLiteral("vantelor");
}
