#pragma once
// The local database file at its current schema version, as one description: every table with its
// columns in stored order, their declared types as written, NOT NULL, defaults and the key.
// Schema creation, the rebuild and every check of table or column names read it from here.

#include <QString>
#include <QStringList>

#include <vector>

struct ColumnDef {
    QString name;
    QString type;        // declared type exactly as the creating statement writes it
    bool notNull;
    QString defaultSql;  // SQL literal of the default ("0", "''", "'X'"); empty: no default
    bool primaryKey;     // part of the table's key; key columns stand in key order
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
};

// An index beside the keys. Indexes change no table, column or row, and a file without them reads
// the same (only slower), so they are no part of the schema version: every run of the schema to the
// current version adds the missing ones, to new and to existing files alike.
struct IndexDef {
    QString name;
    QString table;
    QStringList columns;
};

constexpr int LocalSchemaVersion = 60;

// The tables of the current schema, settings and bookkeeping first, report tables last.
const std::vector<TableDef>& localSchemaTables();

// "CREATE TABLE IF NOT EXISTS <name> (<columns>, PRIMARY KEY (<key>))" for one table.
QString createTableSql(const TableDef& table);

// The indexes of the current schema: the day's reads of one person's records (day overview, day
// totals, month calendar), the look-up of one record by its MobileID, of a team group's links by
// their GUID and of a record's links by its identity find their rows without reading the whole
// table.
const std::vector<IndexDef>& localSchemaIndexes();

// "CREATE INDEX IF NOT EXISTS <name> ON <table> (<columns>)".
QString createIndexSql(const IndexDef& index);

// What brings a file's indexes to the current list: the drops of indexes that earlier releases
// made and one of the list replaces, then the creation of each index of the list.
QStringList localSchemaIndexStatements();

// The table of that name, matched without regard to case as SQLite does; nullptr when unknown.
const TableDef* findLocalTable(const QString& name);

// The column of that name in the table, without regard to case; nullptr when unknown.
const ColumnDef* findLocalColumn(const TableDef& table, const QString& name);

// Column names in stored order, and the key columns in key order.
QStringList columnNames(const TableDef& table);
QStringList keyColumnNames(const TableDef& table);
