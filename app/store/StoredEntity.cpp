/*
 * Maps one record to one row of its table through Qt SQL on the store's connection. Attributes
 * live in values_ by column name; typed getters treat a missing or null value as absent, and
 * setters store absent as a null QVariant. save() inserts while pk_ is 0 and updates afterwards;
 * select() builds a filtered query whose rows load() turns back into attributes and pk_.
 */
#include "StoredEntity.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QtDebug>

namespace {

// Table and column names come from the record classes only; quoting keeps keywords
// such as "table" and "index" usable.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

bool run(QSqlQuery& query)
{
    if (query.exec())
        return true;
    qWarning().noquote() << "store:" << query.lastQuery().left(80) << "failed:" << query.lastError().text();
    return false;
}

} // namespace

StoredEntity::StoredEntity(QString table)
    : table_(std::move(table))
{
}

QVariant StoredEntity::attribute(const QString& name) const
{
    return values_.value(name);
}

void StoredEntity::setAttribute(const QString& name, const QVariant& value)
{
    values_.insert(name, value);
}

QString StoredEntity::text(const QString& name) const
{
    const QVariant v = attribute(name);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

std::optional<qint64> StoredEntity::integer(const QString& name) const
{
    const QVariant v = attribute(name);
    return v.isValid() && !v.isNull() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
}

std::optional<double> StoredEntity::real(const QString& name) const
{
    const QVariant v = attribute(name);
    return v.isValid() && !v.isNull() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<bool> StoredEntity::boolean(const QString& name) const
{
    const std::optional<qint64> v = integer(name);
    // Booleans are kept as integers, 1 or 0 when set; any nonzero stored value reads as true.
    return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

QByteArray StoredEntity::data(const QString& name) const
{
    // A missing or null column reads as an empty byte array.
    return attribute(name).toByteArray();
}

void StoredEntity::setInteger(const QString& name, std::optional<qint64> value)
{
    setAttribute(name, value ? QVariant(*value) : QVariant());
}

void StoredEntity::setReal(const QString& name, std::optional<double> value)
{
    setAttribute(name, value ? QVariant(*value) : QVariant());
}

void StoredEntity::setBoolean(const QString& name, std::optional<bool> value)
{
    setInteger(name, value ? std::optional<qint64>(*value ? 1 : 0) : std::nullopt);
}

bool StoredEntity::save(Store& store)
{
    // A store that could not be opened has told the user already; each record need not log it.
    if (!store.isOpen())
        return false;
    QSqlQuery query(store.database());
    // One key list, sorted by QVariantMap, drives both the column names and the bind loop below,
    // so each ? meets its own value.
    const QStringList columns = values_.keys();
    if (!isInserted()) {
        QStringList names, marks;
        for (const QString& c : columns) {
            names << quoted(c);
            marks << QStringLiteral("?");
        }
        // Example: values {a, b} in table T give INSERT INTO "T" ("a","b") VALUES (?,?); a record
        // with no attributes inserts a row of defaults.
        const QString sql = columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table_))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoted(table_), names.join(','), marks.join(','));
        query.prepare(sql);
    } else {
        QStringList sets;
        for (const QString& c : columns)
            sets << quoted(c) + QStringLiteral(" = ?");
        // An inserted record with no attributes has nothing to write and reports success without
        // touching the database.
        if (sets.isEmpty())
            return true;
        query.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?").arg(quoted(table_), sets.join(',')));
    }
    for (const QString& c : columns)
        query.addBindValue(values_.value(c));
    // pk is bound after the column values because its ? comes last, in the WHERE clause.
    if (isInserted())
        query.addBindValue(pk_);
    if (!run(query))
        return false;
    if (!isInserted())
        pk_ = query.lastInsertId().toLongLong();
    return true;
}

bool StoredEntity::deleteEntity(Store& store)
{
    // A record never saved has no row, so deleting it succeeds even when the store is closed.
    if (!isInserted())
        return true;
    if (!store.isOpen())
        return false;
    QSqlQuery query(store.database());
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(quoted(table_)));
    query.addBindValue(pk_);
    if (!run(query))
        return false;
    // pk_ back at 0 makes a later save() insert a new row.
    pk_ = 0;
    return true;
}

QList<QVariantMap> StoredEntity::select(Store& store, const QString& table, const QVariantMap& equals, int limit)
{
    if (!store.isOpen())
        return {};
    QStringList conditions;
    for (auto it = equals.begin(); it != equals.end(); ++it)
        conditions << quoted(it.key()) + (it.value().isNull() ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
    QString sql = QStringLiteral("SELECT * FROM %1").arg(quoted(table));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY pk");
    // A limit of 0 or less adds no LIMIT clause; fetchFirst passes 1.
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);

    QSqlQuery query(store.database());
    query.prepare(sql);
    for (auto it = equals.begin(); it != equals.end(); ++it) {
        if (!it.value().isNull())
            query.addBindValue(it.value());
    }
    QList<QVariantMap> rows;
    if (!run(query))
        return rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i) {
            const QVariant v = record.value(i);
            // SQL NULLs become invalid QVariants, which the typed getters read as absent.
            row.insert(record.fieldName(i), v.isNull() ? QVariant() : v);
        }
        rows.append(row);
    }
    return rows;
}

void StoredEntity::load(const QVariantMap& row)
{
    values_ = row;
    // pk leaves the attributes, so save() never writes it as a column; a row without pk leaves the
    // record uninserted.
    pk_ = values_.take(QStringLiteral("pk")).toLongLong();
}
