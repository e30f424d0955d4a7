#pragma once

#include <QString>

// Where the application keeps its files. VANTELOR_HOME, when set, moves everything under one
// folder (Documents, Caches, Config and the store); otherwise the platform's standard locations.
class AppPaths {
public:
    static QString root();
    static QString documents();
    static QString caches();
    static QString config();
    static QString storeFile(); // "Vantelor.sqlite" under the root
};
