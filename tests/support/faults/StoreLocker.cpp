// Holds SQLite's exclusive lock on a database, as another program in exclusive locking mode
// does: prints "locked" once it holds the lock and keeps it until its standard input closes.
// With --writing it holds a write transaction instead, as a program in the middle of a long
// write does: a store already open goes on reading, but cannot write.
//
//     vantelor-store-locker [--writing] /path/to/file.sqlite

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

bool run(QSqlDatabase& db, const char* sql)
{
    QSqlQuery query(db);
    if (query.exec(QString::fromLatin1(sql)))
        return true;
    std::fprintf(stderr, "store-locker: %s failed: %s\n", sql, qPrintable(query.lastError().text()));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool writing = argc == 3 && qstrcmp(argv[1], "--writing") == 0;
    if (argc != 2 && !writing) {
        std::fprintf(stderr, "usage: vantelor-store-locker [--writing] <database>\n");
        return 2;
    }
    bool locked = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[argc - 1]));
        if (writing)
            locked = db.open() && run(db, "BEGIN IMMEDIATE");
        else // the lock is taken by the first read and kept by the exclusive write transaction
            locked = db.open() && run(db, "PRAGMA locking_mode=EXCLUSIVE")
                && run(db, "SELECT count(*) FROM sqlite_master") && run(db, "BEGIN EXCLUSIVE") && run(db, "COMMIT");
        if (locked) {
            std::printf("locked\n");
            std::fflush(stdout);
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    return locked ? 0 : 1;
}
