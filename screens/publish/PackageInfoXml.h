#pragma once

#include <QString>

// The "info.xml" of a video upload package: the orientation file written beside the saved video,
// with the kept range in its root's "start" and "end" (whole milliseconds). Attribute order and
// every other node stay as they were.
class PackageInfoXml {
public:
    // Reads sourcePath and writes the document with the new range to targetPath. Attributes the
    // root lacks are not added. A source that cannot be read gives a root "orientation" holding
    // only the range. False when the target cannot be written.
    static bool writeRange(const QString& sourcePath, const QString& targetPath, int startMilliseconds,
                           int endMilliseconds);
};
