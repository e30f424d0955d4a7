/*
 * Gathers crash context at install time and turns a caught exception into a stored error text.
 * installUncaughtExceptionHandler registers a CrashHandler callback and walks the loaded binary
 * images. It passes the facts of the application's own images to the engine's store, then opens a
 * crash note with those facts plus the application version. saveCrashInfo, driven by the
 * "TallyCrashCatch" notification, writes the version to the defaults and stores the reason, the
 * addresses entry and the call stack as one error text.
 */
#include "TallyCrash.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "StelvixUncaughtExceptionHandler.h"
#include "TallyEngine.h"
#include "TallyInternal.h"

#include <CrashHandler.h>
#include <CrashNote.h>
#include <Notification.h>
#include <NotificationCenter.h>
#include <UserDefaults.h>

#include <QDir>
#include <QFileInfo>

#include <elf.h>

namespace stelvix {

namespace {

QString hex64(quint64 value)
{
    // The value is zero-padded to 16 digits, so 0x400000 prints as "0x0000000000400000".
    return QString::asprintf("0x%016llx", static_cast<unsigned long long>(value));
}

QString hex32(quint64 value)
{
    // The value is cast to unsigned and printed as 8 digits, so 0x1234 prints as "0x00001234".
    return QString::asprintf("0x%08x", static_cast<unsigned>(value));
}

// The way a missing object prints in a format.
QString orNull(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("(null)");
}

QString quotedList(const QStringList& items)
{
    // An empty list still prints a pair of parentheses around one newline.
    if (items.isEmpty())
        return QStringLiteral("(\n)");
    QStringList lines;
    for (QString item : items)
        lines << QStringLiteral("    \"%1\"").arg(item.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\"")));
    return QStringLiteral("(\n%1\n)").arg(lines.join(QStringLiteral(",\n")));
}

bool isApplicationImage(const QString& path, const QString& executablePath)
{
    // Loader names that are not paths (the vDSO's "linux-vdso.so.1") are no files of ours.
    if (!QFileInfo(path).isAbsolute() || executablePath.isEmpty())
        return false;
    // Besides the executable itself, any file in the executable's directory counts as the
    // application's own, for example a library beside the binary.
    if (path == executablePath)
        return true;
    return QFileInfo(path).absolutePath() == QFileInfo(executablePath).absolutePath();
}

} // namespace

TallyCrash::TallyCrash(TallyEngine& engine)
    : engine_(engine)
    , context_(SVANUtil::mainThreadContext())
{
}

TallyCrash::~TallyCrash()
{
    NotificationCenter::defaultCenter().removeObserver(context_.get());
}

TallyCrash& TallyCrash::sharedInstance()
{
    return TallyEngine::shared().crash();
}

void TallyCrash::installUncaughtExceptionHandler()
{
    CrashHandler::install([](const CrashEvent& event) {
        StelvixUncaughtExceptionHandler handler;
        handler.handleException(StelvixUncaughtExceptionHandler::exceptionFrom(event));
    });
    const QString executable = BinaryImages::executablePath();
    for (const BinaryImages::Image& image : BinaryImages::loaded()) {
        // Images whose path could not be resolved are logged with their header address and
        // skipped.
        if (image.path.isEmpty()) {
            debugLog(QStringLiteral("dladdr(%1, ...) failed").arg(hex64(image.headerAddress)));
            continue;
        }
        // Only an own image with a bad header is logged with its magic value in hex; a foreign
        // image goes on to imageFacts, which returns nothing for it.
        if (!image.validHeader && isApplicationImage(image.path, executable)) {
            debugLog(QStringLiteral("Invalid ELF header magic value: %1").arg(image.magic, 0, 16));
            continue;
        }
        if (const std::optional<QVariantMap> facts = imageFacts(image, executable))
            engine_.store().updateErrorSupportInfo(*facts);
    }
    openCrashNote();
}

void TallyCrash::openCrashNote()
{
    const QVariantMap info = engine_.store().errorSupportInfo();
    if (info.isEmpty())
        return; // no record could be made of a crash: the next start makes none either
    // All facts are strings; app_version goes in first, and a store entry under the same key
    // replaces it.
    QMap<QString, QString> facts{{QStringLiteral("app_version"), SVANUtil::appVersionString()}};
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        facts.insert(it.key(), it.value().toString());
    // The caches directory is created if it is missing before the note is opened.
    QDir().mkpath(engine_.cachesPath());
    if (!CrashNote::open(engine_.store().crashNoteFile(), facts))
        qWarning().noquote() << "Stelvix: the crash note could not be opened";
}

std::optional<QVariantMap> TallyCrash::imageFacts(const BinaryImages::Image& image, const QString& executablePath)
{
    if (!isApplicationImage(image.path, executablePath) || !image.validHeader)
        return std::nullopt;
    QVariantMap facts{
        {QStringLiteral("image_name"), QFileInfo(image.path).fileName()},
        {QStringLiteral("image_base_address"), hex64(image.headerAddress)},
        {QStringLiteral("cpu_arch"), cpuArch(image.machine)},
    };
    // The text address prints with 16 or 8 digits depending on the image's width.
    if (image.hasText)
        facts.insert(QStringLiteral("slide_address"), image.is64Bit ? hex64(image.textAddress) : hex32(image.textAddress));
    if (!image.buildId.isEmpty())
        facts.insert(QStringLiteral("binary_uuid"), uuidString(image.buildId));
    return facts;
}

QString TallyCrash::cpuArch(quint16 machine)
{
    switch (machine) {
    case EM_X86_64:
        return QStringLiteral("x86_64");
    case EM_AARCH64:
        return QStringLiteral("arm64");
    case EM_386:
        return QStringLiteral("i386");
    case EM_ARM:
        return QStringLiteral("arm-unknown");
    case EM_PPC:
    case EM_PPC64:
        return QStringLiteral("powerpc");
    default:
        return QStringLiteral("???");
    }
}

QString TallyCrash::uuidString(const QByteArray& buildId)
{
    QByteArray bytes = buildId.left(16);
    // A build id shorter than 16 bytes is padded with zero bytes, so the hex text always has 32
    // digits and the 8-4-4-4-12 split fits; an 8-byte id ends in 16 zeros.
    bytes.append(QByteArray(16 - bytes.size(), '\0'));
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    return QStringLiteral("%1-%2-%3-%4-%5").arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
}

QString TallyCrash::crashText(const QString& reason, const QVariant& addresses, const QStringList& stack)
{
    return QStringLiteral("%1\n%2\n%3").arg(reason, orNull(addresses), quotedList(stack));
}

void TallyCrash::saveCrashInfo(const Notification& notification)
{
    // The static_cast relies on the notification's object being a StelvixException, and a null
    // object ends the handling here.
    const auto* exception = static_cast<const StelvixException*>(notification.object);
    if (!exception)
        return;
    saveAppVersionToUserDefaults();
    // The exception's own symbols are used when present; otherwise a backtrace is computed from
    // the exception.
    const QStringList stack = exception->callStackSymbols.isEmpty() ? StelvixUncaughtExceptionHandler::backtrace(*exception)
                                                                    : exception->callStackSymbols;
    engine_.store().error(crashText(exception->reason, exception->userInfo.value(QStringLiteral("UncaughtExceptionHandlerAddressesKey")), stack));
}

void TallyCrash::saveAppVersionToUserDefaults()
{
    const std::shared_ptr<UserDefaults> defaults = engine_.defaults();
    defaults->setObject(QStringLiteral("SVAppVersion"), SVANUtil::appVersionString());
    defaults->synchronize();
}

} // namespace stelvix
