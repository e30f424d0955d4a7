#pragma once

#include <QString>

// What the works library tells the picture grid before showing it: the picture folder to show.
// The picture grid implements it.
class PictureFolderHandoff {
public:
    virtual ~PictureFolderHandoff() = default;
    virtual void setPictureFolderPath(const QString& path) = 0;
};
