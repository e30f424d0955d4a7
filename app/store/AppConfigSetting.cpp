/*
 * Reads the store's first settings row, or creates and saves one with the defaults when there is
 * none.
 */
#include "AppConfigSetting.h"

std::optional<AppConfigSetting> AppConfigSetting::findFirst(Store& store)
{
    return fetchFirst<AppConfigSetting>(store);
}

AppConfigSetting AppConfigSetting::findOrCreate(Store& store)
{
    // An existing row is returned untouched, so the defaults never overwrite what the user set.
    if (std::optional<AppConfigSetting> existing = findFirst(store))
        return *existing;
    AppConfigSetting setting;
    setting.setFirstTimeRunApp(true);
    setting.setFirstTimeShowUploadTrip(true);
    setting.setOriginalPhotoSetting(false);
    setting.setSoundEffectSetting(false);
    setting.setUploadViaWiFiSetting(true);
    setting.save(store);
    return setting;
}
