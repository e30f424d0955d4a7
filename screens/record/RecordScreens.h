#pragma once

// Registers the recording screens in "MainStoryboard": the home screen "ViewController", the
// record screen and the record guide. Call once at start-up, before or after
// MainStoryboard::install().
class RecordScreens {
public:
    static void registerScenes();
};
