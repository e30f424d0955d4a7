#pragma once

// The application's Qt resources (":/images/..."): registered once, on first use.
class Resources {
public:
    static void initialize();
};
