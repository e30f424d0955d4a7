/*
 * Turns the crash's saved return addresses into backtrace_symbols() texts, one per frame, or an
 * empty list when there are none or symbolisation fails.
 */
#include "CrashEvent.h"

#include <execinfo.h>

#include <cstdlib>
#include <memory>

QStringList CrashEvent::callStackSymbols() const
{
    QStringList symbols;
    if (returnAddresses.empty())
        return symbols;
    std::vector<void*> frames;
    frames.reserve(returnAddresses.size());
    for (quintptr address : returnAddresses)
        frames.push_back(reinterpret_cast<void*>(address));
    // One malloc block holds all the texts, so a single free releases them.
    const std::unique_ptr<char*, decltype(&std::free)> texts(::backtrace_symbols(frames.data(), int(frames.size())), &std::free);
    if (!texts)
        return symbols;
    for (size_t i = 0; i < frames.size(); ++i)
        symbols.append(QString::fromLocal8Bit(texts.get()[i]));
    return symbols;
}
