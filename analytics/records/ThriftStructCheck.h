#pragma once

#include <QByteArray>

namespace stelvix {

// Walks bytes as one struct of the Thrift binary encoding (non-strict) without decoding it: every
// type byte must name a type the records can hold, and every length, count and value must lie
// within the bytes. Thrift's reader turns a type byte into its type enumeration before it looks at
// it, so an answer that is not Thrift at all (an HTML page: "<" is 60) must be refused first.
// Bytes after the struct's end are ignored, as the reader ignores them.
// isStruct() reads only the bytes it is given and keeps nothing between calls: safe from any thread.
class ThriftStructCheck {
public:
    static bool isStruct(const QByteArray& bytes);

private:
    explicit ThriftStructCheck(const QByteArray& bytes);

    bool readStruct(int depth);
    bool readValue(quint8 type, int depth);
    bool readContainer(int elementTypes, int depth);
    bool readType(quint8& type);
    bool readLength(qint32& length);
    bool take(qint64 count);

    static bool isValueType(quint8 type);

    const QByteArray& bytes_;
    qint64 offset_ = 0;
};

} // namespace stelvix
