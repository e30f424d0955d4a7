#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace testing_support {

// A Thrift binary-protocol reader written by hand from the protocol's definition, so that tests
// check the component's bytes against something other than the generated code. It turns a
// struct into a tree of typed values and refuses anything malformed.
struct ThriftValue {
    enum Type { Bool = 2, Byte = 3, Double = 4, I16 = 6, I32 = 8, I64 = 10, String = 11, Struct = 12, Map = 13, Set = 14, List = 15 };
    Type type = Struct;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
    QMap<int, ThriftValue> fields;                  // Struct: field id → value
    QList<ThriftValue> elements;                    // List, Set
    QList<QPair<ThriftValue, ThriftValue>> entries; // Map

    // The value at a path of field ids, e.g. at({2, 1}) is field 1 of the struct in field 2.
    const ThriftValue* at(std::initializer_list<int> path) const;
    QString text() const { return QString::fromUtf8(bytes); }
};

class ThriftWalker {
public:
    // The struct the bytes hold, which must use every byte; nothing when malformed.
    static std::optional<ThriftValue> readStruct(const QByteArray& bytes, QString* error = nullptr);
};

// Hand-written encoding of the few replies the fake log service sends.
class ThriftWriter {
public:
    void fieldBegin(int type, int id);
    void stop();
    void i32(qint32 value);
    void i64(qint64 value);
    void string(const QByteArray& value);
    void mapBegin(int keyType, int valueType, qint32 size);
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

} // namespace testing_support
