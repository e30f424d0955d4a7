#pragma once

#include <QString>

// Reads a picture's upload mark from the store file on any thread, through a read-only connection
// of its own (the application's store connection belongs to the main thread).
class PictureUploadMarkReader {
public:
    // Whether the first mark of the picture for the user (an empty bid: the marks without a user)
    // says the picture was uploaded; false when there is none or the store cannot be read.
    static bool isUploaded(const QString& storeFile, const QString& picturePath, const QString& userBid);
};
