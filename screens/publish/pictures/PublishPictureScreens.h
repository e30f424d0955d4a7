#pragma once

// Registers the picture publishing screens in "MainStoryboard": the picture form and the upload
// guide. Call once at start-up, before or after MainStoryboard::install().
class PublishPictureScreens {
public:
    static void registerScenes();
};
