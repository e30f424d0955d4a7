#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The ELF images (the executable and the shared libraries) loaded into this process, read from
// their headers in memory through dl_iterate_phdr().
class BinaryImages {
public:
    struct Image {
        QString path;              // the file; empty when the loader does not tell
        quintptr headerAddress = 0; // where the ELF header is mapped
        quint32 magic = 0;         // the header's first 32-bit word, in the processor's order
        bool validHeader = false;  // magic is that of ELF
        bool is64Bit = false;
        quint16 machine = 0;       // e_machine
        bool hasText = false;
        quint64 textAddress = 0;   // link-time address of the first executable segment
        QByteArray buildId;        // the GNU build-id note; empty when there is none
    };

    static QList<Image> loaded();
    // The running executable's path (/proc/self/exe).
    static QString executablePath();
};
