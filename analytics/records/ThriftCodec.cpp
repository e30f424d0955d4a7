/*
 * Converts a Thrift record to and from the binary protocol in memory. Any exception from the
 * library is logged and becomes an empty result or false, so no caller sees it. Decoding runs a
 * structural check first and bounds every length by the size of the input.
 */
#include "ThriftCodec.h"

#include "StelvixLog.h"
#include "ThriftStructCheck.h"

#include <thrift/TBase.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <limits>

namespace stelvix {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

std::optional<QByteArray> ThriftCodec::encode(const apache::thrift::TBase& record)
{
    try {
        auto buffer = std::make_shared<TMemoryBuffer>();
        // Zero limits mean no bound on string or container sizes when writing, and non-strict mode
        // adds no version header.
        TBinaryProtocol protocol(buffer, 0, 0, false, false);
        record.write(&protocol);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        buffer->getBuffer(&data, &size);
        return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    } catch (const std::exception& e) {
        logException(e);
        return std::nullopt;
    }
}

bool ThriftCodec::decodeInto(const QByteArray& bytes, apache::thrift::TBase& record, QString* error)
{
    // The buffer and protocol take 32-bit sizes, so larger input is refused before any cast.
    if (bytes.size() > std::numeric_limits<int32_t>::max()) {
        if (error)
            *error = QStringLiteral("input too large");
        return false;
    }
    // Input that is not shaped as a struct is refused without the library reading it.
    if (!ThriftStructCheck::isStruct(bytes)) {
        if (error)
            *error = QStringLiteral("not a Thrift struct");
        return false;
    }
    try {
        // OBSERVE: the buffer reads the caller's bytes in place and never writes them.
        auto buffer = std::make_shared<TMemoryBuffer>(
            reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.constData())), uint32_t(bytes.size()),
            TMemoryBuffer::OBSERVE);
        const auto limit = int32_t(bytes.size());
        // No string or container can be longer than the input itself, so a corrupt length fails at
        // once instead of allocating a huge buffer.
        TBinaryProtocol protocol(buffer, limit, limit, false, false);
        record.read(&protocol);
        return true;
    } catch (const std::exception& e) {
        // A failed read may leave record partly filled; only the false return tells the caller.
        logException(e);
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace stelvix
