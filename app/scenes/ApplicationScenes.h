#pragma once

// Registers every screen of the application with the storyboard "MainStoryboard", then its
// segues and its initial scene: what the application runs with.
class ApplicationScenes {
public:
    static void install();
};
