/*
 * Hands out per-table numbers from Unique counter rows. getIndex() finds the table's row inside a
 * store transaction, returns its index and saves index plus one, creating the row at 0 when none
 * exists.
 */
#include "UniqueIndex.h"

#include "Unique.h"

#include <optional>

namespace {

std::optional<Unique> counterFor(const QString& table, Store& store)
{
    // Loads every counter and keeps the first whose table matches; no match gives nullopt.
    for (const Unique& row : Unique::findAll(store)) {
        if (row.table() == table)
            return row;
    }
    return std::nullopt;
}

} // namespace

qint64 UniqueIndex::getIndex(const QString& table, Store& store)
{
    qint64 number = -1;
    const bool saved = store.transaction([&] {
        std::optional<Unique> row = counterFor(table, store);
        if (!row) {
            row = Unique();
            row->setTable(table);
            row->setIndex(0);
        }
        const qint64 current = static_cast<qint32>(row->index().value_or(0));
        row->setIndex(current + 1);
        if (!row->save(store))
            return false;
        // Set only after the save succeeds, so a failed transaction yields -1.
        number = current;
        return true;
    });
    return saved ? number : -1;
}

bool UniqueIndex::buildIndex(const QString& table, qint64 start, Store& store)
{
    if (checkTable(table, store))
        return true;
    Unique row;
    row.setTable(table);
    row.setIndex(start);
    return row.save(store);
}

bool UniqueIndex::checkTable(const QString& table, Store& store)
{
    return counterFor(table, store).has_value();
}
