#pragma once

#include <QString>

// A sine source of its own on the test PulseAudio daemon, made the default source of this
// process (PULSE_SOURCE) while it lives, so that a test can pull it away without disturbing
// other test processes.
class PulseTestSource {
public:
    PulseTestSource();
    ~PulseTestSource();

    static bool serverAvailable();
    bool isLoaded() const { return module_ >= 0; }
    // Unloads the module: streams recording from it are killed.
    bool unload();

private:
    int module_ = -1;
    QString name_;
};
