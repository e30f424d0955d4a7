/*
 * Writes the component's two kinds of log line through Qt's message output: debugLog() at info
 * level only while TallyApp's switch is on, logException() at warning level always, naming the
 * exception's dynamic type.
 */
#include "StelvixLog.h"

#include "TallyApp.h"

#include <QDebug>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace stelvix {

void debugLog(const QString& text)
{
    if (TallyApp::sharedInstance().logEnabled())
        qInfo().noquote() << QStringLiteral("Stelvix: %1").arg(text);
}

namespace {

QString typeName(const std::exception& exception)
{
    const char* mangled = typeid(exception).name();
    int status = 0;
    // The name __cxa_demangle returns is allocated with malloc and freed with std::free by the
    // unique_ptr; on a non-zero status the mangled name is used.
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

} // namespace

void logException(const std::exception& exception)
{
    qWarning().noquote() << QStringLiteral("Exception occurred: %1, %2").arg(QString::fromUtf8(exception.what()), typeName(exception));
}

} // namespace stelvix
