#pragma once

// Registers the account, upload-list, settings and web-page screens with the main storyboard.
class AccountScreens {
public:
    static void registerScenes();
};
