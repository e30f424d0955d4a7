#pragma once

#include <QByteArray>

#include <optional>

namespace stelvix {

// zlib streams (header, deflate data, Adler-32) made with compress2.
class SVANDeflated {
public:
    // At the zlib default level, without a prefix.
    static std::optional<QByteArray> deflatedData(const QByteArray& source);
    // prefix followed by the compressed source; nothing when zlib fails.
    static std::optional<QByteArray> deflatedDataPrefixedWith(const QByteArray& prefix, int level, const QByteArray& source);
};

} // namespace stelvix
