/*
 * Checks that a byte array begins with one complete Thrift binary struct by walking it with one
 * cursor, offset_, which only take() advances. readStruct reads field headers until a stop byte,
 * readValue acts on each type byte and recurses into structs and containers, and every read goes
 * through take(), which refuses to step past the end. Depth is passed down, so nesting past
 * maximumDepth fails instead of recursing further. For example, 08 00 01 00 00 00 05 00 is an i32
 * field with id 1 and value 5, then stop: eight bytes, true. Empty input fails at the first
 * readType.
 */
#include "ThriftStructCheck.h"

#include <QtEndian>

namespace stelvix {

namespace {

// The type bytes of the binary encoding.
enum : quint8 {
    stopType = 0,
    boolType = 2,
    byteType = 3,
    doubleType = 4,
    i16Type = 6,
    i32Type = 8,
    i64Type = 10,
    stringType = 11,
    structType = 12,
    mapType = 13,
    setType = 14,
    listType = 15,
};

// Thrift's own reader gives up deeper than this.
constexpr int maximumDepth = 64;

} // namespace

ThriftStructCheck::ThriftStructCheck(const QByteArray& bytes)
    : bytes_(bytes)
{
}

bool ThriftStructCheck::isStruct(const QByteArray& bytes)
{
    return ThriftStructCheck(bytes).readStruct(0);
}

bool ThriftStructCheck::readStruct(int depth)
{
    // Each nested struct is one level deeper, and refusing at the limit bounds the recursion
    // however the bytes nest.
    if (depth >= maximumDepth)
        return false;
    for (;;) {
        quint8 type = 0;
        if (!readType(type))
            return false;
        if (type == stopType)
            return true;
        // A stop byte has no field id, so the two id bytes are taken only once the type is known
        // to carry a value.
        if (!isValueType(type) || !take(2) || !readValue(type, depth + 1)) // the field id, then its value
            return false;
    }
}

bool ThriftStructCheck::readValue(quint8 type, int depth)
{
    switch (type) {
    case boolType:
    case byteType:
        return take(1);
    case i16Type:
        return take(2);
    case i32Type:
        return take(4);
    case i64Type:
    case doubleType:
        return take(8);
    case stringType: {
        qint32 length = 0;
        // The length counts bytes as a signed 32-bit number, and readLength has already refused a
        // negative one.
        return readLength(length) && take(length);
    }
    case structType:
        return readStruct(depth);
    case mapType:
        return readContainer(2, depth);
    case setType:
    case listType:
        return readContainer(1, depth);
    default:
        return false;
    }
}

// A map's key and value types, or a list's or set's element type, then the count and the elements.
bool ThriftStructCheck::readContainer(int elementTypes, int depth)
{
    if (depth >= maximumDepth)
        return false;
    quint8 types[2] = {};
    for (int i = 0; i < elementTypes; ++i) {
        if (!readType(types[i]) || !isValueType(types[i]))
            return false;
    }
    qint32 count = 0;
    if (!readLength(count))
        return false;
    // Every element takes at least one byte, so the walk ends within the bytes.
    for (qint32 i = 0; i < count; ++i) {
        for (int j = 0; j < elementTypes; ++j) {
            if (!readValue(types[j], depth + 1))
                return false;
        }
    }
    return true;
}

bool ThriftStructCheck::readType(quint8& type)
{
    if (!take(1))
        return false;
    type = quint8(bytes_.at(offset_ - 1));
    return true;
}

bool ThriftStructCheck::readLength(qint32& length)
{
    if (!take(4))
        return false;
    // The four bytes just taken are read as a big-endian signed integer, so 00 00 01 00 gives 256.
    length = qFromBigEndian<qint32>(bytes_.constData() + offset_ - 4);
    return length >= 0;
}

bool ThriftStructCheck::take(qint64 count)
{
    // Comparing count with the bytes that are left, instead of adding count to offset_, cannot
    // overflow even for a huge count.
    if (count < 0 || count > bytes_.size() - offset_)
        return false;
    offset_ += count;
    return true;
}

bool ThriftStructCheck::isValueType(quint8 type)
{
    switch (type) {
    case boolType:
    case byteType:
    case doubleType:
    case i16Type:
    case i32Type:
    case i64Type:
    case stringType:
    case structType:
    case mapType:
    case setType:
    case listType:
        return true;
    default:
        return false;
    }
}

} // namespace stelvix
