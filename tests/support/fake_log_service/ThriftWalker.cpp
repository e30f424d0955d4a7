/*
 * Reads and writes the Thrift binary protocol: big-endian integers, strings as an i32 length
 * followed by the bytes, and struct fields as a type byte and an i16 id, ended by a zero byte.
 * Lists, sets and maps carry their element types and counts. readStruct parses one whole top-level
 * struct through a Reader that keeps a position and its first error, and rejects any leftover
 * bytes. ThriftWriter appends the same encoding piece by piece; the caller writes each field
 * header, its value and the closing stop byte in order.
 */
#include "ThriftWalker.h"

#include <QtEndian>

#include <cstring>

namespace testing_support {

// Follows field ids through nested structs, so {3, 1} is field 1 of the struct in field 3. An
// empty path gives this value; a missing id or a non-struct on the way gives nullptr.
const ThriftValue* ThriftValue::at(std::initializer_list<int> path) const
{
    const ThriftValue* value = this;
    for (int id : path) {
        if (value->type != Struct || !value->fields.contains(id))
            return nullptr;
        value = &value->fields.find(id).value();
    }
    return value;
}

namespace {

class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : bytes_(bytes)
    {
    }

    bool atEnd() const { return position_ == bytes_.size(); }
    QString error;

    // Checks the remaining bytes before advancing. A negative count, such as a string length read
    // as -1, fails like truncation, and on failure the position does not move.
    bool take(qsizetype count, const char** data)
    {
        if (count < 0 || bytes_.size() - position_ < count)
            return fail(QStringLiteral("truncated at byte %1").arg(position_));
        *data = bytes_.constData() + position_;
        position_ += count;
        return true;
    }

    template <typename T>
    bool number(T& out)
    {
        const char* data = nullptr;
        if (!take(sizeof(T), &data))
            return false;
        // qFromBigEndian reads from a byte pointer, so the value needs no alignment within the
        // array.
        out = qFromBigEndian<T>(data);
        return true;
    }

    bool value(int type, ThriftValue& out, int depth)
    {
        // The limit bounds recursion on nested input; depth grows by one for each struct field and
        // each element.
        if (depth > 32)
            return fail(QStringLiteral("nested too deeply"));
        out.type = ThriftValue::Type(type);
        switch (type) {
        case ThriftValue::Bool:
        // Bool and Byte are both read as one signed byte and stored in integer.
        case ThriftValue::Byte: {
            qint8 v = 0;
            if (!number(v))
                return false;
            out.integer = v;
            return true;
        }
        case ThriftValue::I16: {
            qint16 v = 0;
            if (!number(v))
                return false;
            out.integer = v;
            return true;
        }
        case ThriftValue::I32: {
            qint32 v = 0;
            if (!number(v))
                return false;
            out.integer = v;
            return true;
        }
        case ThriftValue::I64:
            return number(out.integer);
        case ThriftValue::Double: {
            quint64 bits = 0;
            if (!number(bits))
                return false;
            // The eight big-endian bytes are the IEEE bit pattern, copied into the double rather
            // than converted.
            std::memcpy(&out.real, &bits, sizeof bits);
            return true;
        }
        case ThriftValue::String: {
            qint32 size = 0;
            const char* data = nullptr;
            if (!number(size) || !take(size, &data))
                return false;
            out.bytes = QByteArray(data, size);
            return true;
        }
        case ThriftValue::Struct:
            return structure(out, depth);
        case ThriftValue::List:
        case ThriftValue::Set: {
            qint8 elementType = 0;
            qint32 size = 0;
            if (!number(elementType) || !number(size))
                return false;
            // Every element takes at least one byte, so a count above the remaining bytes cannot
            // be satisfied; it is rejected before any looping.
            if (size < 0 || size > bytes_.size() - position_)
                return fail(QStringLiteral("impossible element count %1").arg(size));
            for (qint32 i = 0; i < size; ++i) {
                ThriftValue element;
                if (!value(elementType, element, depth + 1))
                    return false;
                out.elements.append(element);
            }
            return true;
        }
        case ThriftValue::Map: {
            qint8 keyType = 0;
            qint8 valueType = 0;
            qint32 size = 0;
            if (!number(keyType) || !number(valueType) || !number(size))
                return false;
            if (size < 0 || size > bytes_.size() - position_)
                return fail(QStringLiteral("impossible entry count %1").arg(size));
            for (qint32 i = 0; i < size; ++i) {
                ThriftValue key;
                ThriftValue item;
                if (!value(keyType, key, depth + 1) || !value(valueType, item, depth + 1))
                    return false;
                // Entries are kept in the order read, duplicate keys included.
                out.entries.append({key, item});
            }
            return true;
        }
        default:
            return fail(QStringLiteral("unknown type %1").arg(type));
        }
    }

    bool structure(ThriftValue& out, int depth)
    {
        out.type = ThriftValue::Struct;
        for (;;) {
            qint8 type = 0;
            if (!number(type))
                return false;
            // Type 0 is the stop byte, and no id follows it.
            if (type == 0)
                return true;
            qint16 id = 0;
            if (!number(id))
                return false;
            // A repeated field id fails rather than overwriting the first value.
            if (out.fields.contains(id))
                return fail(QStringLiteral("field %1 twice").arg(id));
            ThriftValue field;
            if (!value(type, field, depth + 1))
                return false;
            out.fields.insert(id, field);
        }
    }

private:
    bool fail(const QString& why)
    {
        // Only the first reported cause is kept; the outer levels just pass the false return up.
        if (error.isEmpty())
            error = why;
        return false;
    }

    const QByteArray& bytes_;
    qsizetype position_ = 0;
};

} // namespace

std::optional<ThriftValue> ThriftWalker::readStruct(const QByteArray& bytes, QString* error)
{
    Reader reader(bytes);
    ThriftValue value;
    const bool ok = reader.structure(value, 0);
    // A complete struct followed by more bytes still fails the parse.
    if (ok && !reader.atEnd())
        reader.error = QStringLiteral("%1 bytes after the struct").arg(bytes.size());
    // The error is checked as well because in the trailing-bytes case ok is true.
    if (!ok || !reader.error.isEmpty()) {
        if (error)
            *error = reader.error;
        return std::nullopt;
    }
    return value;
}

void ThriftWriter::fieldBegin(int type, int id)
{
    bytes_.append(char(type));
    // The i16 id is written big-endian, high byte first, so id 3 becomes 0x00 0x03.
    bytes_.append(char(id >> 8)).append(char(id & 0xff));
}

void ThriftWriter::stop()
{
    bytes_.append('\0');
}

void ThriftWriter::i32(qint32 value)
{
    char data[4];
    qToBigEndian(value, data);
    bytes_.append(data, 4);
}

void ThriftWriter::i64(qint64 value)
{
    char data[8];
    qToBigEndian(value, data);
    bytes_.append(data, 8);
}

void ThriftWriter::string(const QByteArray& value)
{
    // The length is the byte count of the value.
    i32(qint32(value.size()));
    bytes_.append(value);
}

void ThriftWriter::mapBegin(int keyType, int valueType, qint32 size)
{
    // Map header: key type, value type, then the i32 count; the caller then writes that many key
    // and value pairs.
    bytes_.append(char(keyType)).append(char(valueType));
    i32(size);
}

} // namespace testing_support
