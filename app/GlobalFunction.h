#pragma once

#include "GameData.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Operations that many screens and services share.
class GlobalFunction {
public:
    static GlobalFunction& sharedGlobalFunction();

    // A path that names nothing yet: "a.mp4" -> "a(1).mp4" -> "a(1)(1).mp4"; "a" -> "a(1)".
    QString renameForPath(const QString& path) const;

    void saveRecentGame(const QList<GameData>& games, const QString& userName);
    std::optional<QList<GameData>> readRecentGame(const QString& userName) const;
    void cleanRecentData();

    // One record per running process ("ProcessID", "ProcessName", "ProcessCPU", "ProcessUseTime"),
    // highest process id first; nothing when the process table cannot be read.
    std::optional<QList<QVariantMap>> runningProcesses() const;

    // "tolvo/iOS/vantelor/<product word>/v(<bundle version>)"
    QString protocalUserAgent() const;

    // Video quality preset 0 (lowest) to 3 for the device model.
    int getVideoSetting() const;
    static int videoSettingForModel(const QString& modelIdentifier);

    // The text limited to maxLength UTF-16 units. With a Chinese input method, text still being
    // composed is left whole until it is committed. A surrogate pair is never split.
    static QString limitedText(const QString& text, int maxLength, bool composing, bool chineseInput);
};
