/*
 * Picks the banner text for a failed write from its errno.
 */
#include "UploadPackageFailure.h"

#include <cerrno>

// ENOSPC and EDQUOT give the disk-full text. Any other value, 0 included, gives the generic write
// text.
QString UploadPackageFailure::textForWriteError(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT ? diskFullText() : cannotWriteText();
}
