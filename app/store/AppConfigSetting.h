#pragma once

#include "StoredEntity.h"

// The one settings row; every reader takes the first row.
class AppConfigSetting : public StoredEntity {
public:
    static inline const QString tableName = QStringLiteral("AppConfigSetting");

    AppConfigSetting() : StoredEntity(tableName) {}

    static std::optional<AppConfigSetting> findFirst(Store& store = Store::defaultStore());
    // The first row, created with its defaults (YES, YES, NO, NO, YES) and saved when there is none.
    static AppConfigSetting findOrCreate(Store& store = Store::defaultStore());

    std::optional<bool> firstTimeRunApp() const { return boolean("firstTimeRunApp"); }
    void setFirstTimeRunApp(std::optional<bool> v) { setBoolean("firstTimeRunApp", v); }
    std::optional<bool> firstTimeShowUploadTrip() const { return boolean("firstTimeShowUploadTrip"); }
    void setFirstTimeShowUploadTrip(std::optional<bool> v) { setBoolean("firstTimeShowUploadTrip", v); }
    std::optional<bool> originalPhotoSetting() const { return boolean("originalPhotoSetting"); }
    void setOriginalPhotoSetting(std::optional<bool> v) { setBoolean("originalPhotoSetting", v); }
    std::optional<bool> soundEffectSetting() const { return boolean("soundEffectSetting"); }
    void setSoundEffectSetting(std::optional<bool> v) { setBoolean("soundEffectSetting", v); }
    std::optional<bool> uploadViaWiFiSetting() const { return boolean("uploadViaWiFiSetting"); }
    void setUploadViaWiFiSetting(std::optional<bool> v) { setBoolean("uploadViaWiFiSetting", v); }

    friend class StoredEntity;
};
