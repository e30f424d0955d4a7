#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace apache::thrift {
class TBase;
}

namespace stelvix {

// Thrift binary encoding (non-strict TBinaryProtocol over a TMemoryBuffer) of the log records.
// A failed write or read gives nothing at all, never a partial result. The reader refuses bytes
// that are not one well-formed struct before Thrift reads them (ThriftStructCheck), and strings
// and containers that claim more elements than the input has bytes, so a hostile count cannot
// make it allocate.
class ThriftCodec {
public:
    static std::optional<QByteArray> encode(const apache::thrift::TBase& record);

    // Reads bytes into record, merging with the fields it already holds (as a Thrift read does).
    // On failure record is left in an unspecified state and the reason goes to error.
    static bool decodeInto(const QByteArray& bytes, apache::thrift::TBase& record, QString* error = nullptr);

    template <typename Record>
    static std::optional<Record> decode(const QByteArray& bytes, QString* error = nullptr)
    {
        Record record;
        if (!decodeInto(bytes, record, error))
            return std::nullopt;
        return record;
    }
};

} // namespace stelvix
