#pragma once

#include "SVANBaseEvent.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace stelvix {

// The cache form of pending records: CBOR {"format": "stelvix-records", "version": 1,
// "records": [ {"class": ..., "self.ts": ..., ...}, ... ]}, every field with its own type and
// counters and durations as 64-bit integers.
class SVANRecordCodec {
public:
    static constexpr int version = 1;

    static QByteArray encodeList(const QList<SVANRecord>& records);
    // Nothing when the bytes are not a list of this version or any record in it is damaged.
    static std::optional<QList<SVANRecord>> decodeList(const QByteArray& bytes);

    static QCborMap encode(const SVANBaseEvent& record);
    // A record of the class named in the map, or null.
    static SVANRecord decode(const QCborMap& map);

    // The records of one class, e.g. decodeListOf<SVANEvent>(bytes).
    template <typename Record>
    static std::optional<QList<std::shared_ptr<Record>>> decodeListOf(const QByteArray& bytes)
    {
        const auto records = decodeList(bytes);
        if (!records)
            return std::nullopt;
        QList<std::shared_ptr<Record>> typed;
        for (const SVANRecord& record : *records) {
            auto cast = std::dynamic_pointer_cast<Record>(record);
            if (!cast)
                return std::nullopt;
            typed.append(cast);
        }
        return typed;
    }
};

} // namespace stelvix
