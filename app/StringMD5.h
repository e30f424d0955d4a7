#pragma once

#include <QString>

// MD5 digests as 32 lower-case hexadecimal digits.
class StringMD5 {
public:
    // Digest of the text's UTF-8 bytes.
    static QString MD5Hash(const QString& text);
    // Digest of a file read in 4096-byte pieces; a null text when the file cannot be opened or
    // any read fails.
    static QString stringWithMD5OfFile(const QString& path);
};
