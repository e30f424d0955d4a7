/*
 * Creates game level timing records: levelWithName() passes its arguments to the constructor in
 * its order and returns a shared pointer, and description() formats every field for the log.
 */
#include "SVGameLevel.h"

namespace stelvix {

SVGameLevel::SVGameLevel(double now, const QString& name)
    : name_(name)
    , ts_(now)
{
}

std::shared_ptr<SVGameLevel> SVGameLevel::levelWithName(const QString& name, double now)
{
    return std::make_shared<SVGameLevel>(now, name);
}

QString SVGameLevel::description() const
{
    return QStringLiteral("<SVGameLevel:(%1)   self.ts=%2, self.name=%3, self.running=%4, self.du=%5>")
        .arg(QString::asprintf("%p", static_cast<const void*>(this)), QString::asprintf("%f", ts_), name_)
        .arg(int(running_))
        .arg(QString::asprintf("%f", du_));
}

} // namespace stelvix
