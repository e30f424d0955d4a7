#pragma once

// Registers the works library, the video lists, the trim screen and the video rotate screen in
// "MainStoryboard". Call once at start-up, before or after MainStoryboard::install().
class LibraryScreens {
public:
    static void registerScenes();
};
