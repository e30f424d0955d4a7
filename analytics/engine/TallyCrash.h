#pragma once

#include <BinaryImages.h>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

struct Notification;

namespace stelvix {

class TallyEngine;

// Crash capture: installs the process's crash handlers, keeps the facts of the application's
// executable image for the crash text, and turns a caught crash into an error record of the log
// store followed by a terminate record and the cache file. The record goes with the next start.
class TallyCrash {
public:
    explicit TallyCrash(TallyEngine& engine);
    ~TallyCrash();

    static TallyCrash& sharedInstance();

    // Installs the handlers (once per process) and records the application's image facts.
    void installUncaughtExceptionHandler();
    // Observer of "TallyCrashCatch": the notification's object is the StelvixException.
    void saveCrashInfo(const Notification& notification);
    void saveAppVersionToUserDefaults();

    // Image facts: "image_name", "image_base_address", "slide_address", "binary_uuid" (when the
    // image has a build id) and "cpu_arch"; nothing for an image that is not the application's
    // own (the executable or a library in its folder) or whose header is not ELF.
    static std::optional<QVariantMap> imageFacts(const BinaryImages::Image& image, const QString& executablePath);
    static QString cpuArch(quint16 machine);
    // The first 16 bytes of a build id as 8-4-4-4-12 upper-case hexadecimal digits.
    static QString uuidString(const QByteArray& buildId);
    // The crash text: reason, the addresses entry (absent here) and the call stack.
    static QString crashText(const QString& reason, const QVariant& addresses, const QStringList& stack);

    QObject* context() const { return context_.get(); }

private:
    // The facts a crash note carries: the application version and the image facts.
    void openCrashNote();

    TallyEngine& engine_;
    std::unique_ptr<QObject> context_;
};

} // namespace stelvix
