#pragma once

#include <QString>

// What the works library tells the picture grid before the segue from a picture folder shows it:
// the folder to show. The picture grid implements it.
class PictureFolderHandoff {
public:
    virtual ~PictureFolderHandoff() = default;
    virtual void setPictureFolderPath(const QString& path) = 0;
};
