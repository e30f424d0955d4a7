#pragma once

#include <QString>

// The whole part of a fragmented MPEG-4 file that a killed process or a full disk cut short:
// its header and every fragment (a 'moof' box and the 'mdat' box after it) written completely.
// Writers append to such files only, so what lies before a whole box is whole too; a fragment
// cut inside holds pictures or sound with missing bytes, which decoders report as damage.
class FragmentedMp4 {
public:
    // Bytes from the start of the file to the end of its last whole fragment (the end of the
    // header when no fragment is whole); -1 when the file cannot be read or its header ('moov')
    // is not whole.
    static qint64 intactSize(const QString& path);
    // Cuts the file to intactSize(). False when there is no whole header to keep (the file is
    // left as it was) or the file cannot be cut.
    static bool trimToIntactPart(const QString& path);
};
