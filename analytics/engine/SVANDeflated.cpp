/*
 * Wraps zlib's compress2 to build a zlib stream, optionally after a raw prefix, in one buffer.
 */
#include "SVANDeflated.h"

#include <zlib.h>

namespace stelvix {

std::optional<QByteArray> SVANDeflated::deflatedData(const QByteArray& source)
{
    return deflatedDataPrefixedWith({}, Z_DEFAULT_COMPRESSION, source);
}

std::optional<QByteArray> SVANDeflated::deflatedDataPrefixedWith(const QByteArray& prefix, int level, const QByteArray& source)
{
    // compressBound is the worst case, so compress2 has room; it rewrites capacity with the real
    // length, which the resize trims to. The prefix is copied only after success.
    uLongf capacity = compressBound(uLong(source.size()));
    QByteArray out(prefix.size() + qsizetype(capacity), Qt::Uninitialized);
    auto* destination = reinterpret_cast<Bytef*>(out.data() + prefix.size());
    if (compress2(destination, &capacity, reinterpret_cast<const Bytef*>(source.constData()), uLong(source.size()), level) != Z_OK)
        return std::nullopt;
    std::copy(prefix.cbegin(), prefix.cend(), out.begin());
    out.resize(prefix.size() + qsizetype(capacity));
    return out;
}

} // namespace stelvix
