/*
 * Reads every Unique counter row, ordered by pk.
 */
#include "Unique.h"

QList<Unique> Unique::findAll(Store& store)
{
    return fetch<Unique>(store);
}
