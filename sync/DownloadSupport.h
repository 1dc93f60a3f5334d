#pragma once
// What the download steps share: the description of one table's page loop, and the binding of a
// remote row to the parameters of a local statement by the kinds of the remote-tables list.

#include "TDatenAusCloudThread.h"

#include "platform/remote/RemoteTables.h"

#include <functional>
#include <vector>

class DbError;
class DbQuery;
class RemoteDataset;
class RemoteField;

struct TDatenAusCloudThread::TableDownload {
    QString name;       // the stamp name, under which a refused row waits
    QString localTable; // where the rows are stored: its key names a refused row
    QString pageSql;    // binds :Mandant_ID and :MUTTimeStamp
    // A page that fails (server gone in the middle, a row that cannot be read): true ends the
    // run's download, false abandons the page; the table goes on after the last stored row when
    // the page stored any, else its download ends there.
    bool endRunOnPageFailure = true;
    // Stores the current row. The local query is the step's own and stays open while the page's
    // rows are stored; a DbError that refusesRow() accepts means the device cannot take the row,
    // which then waits alone (see LadeSeiten). False: the thread was told to terminate before the
    // row was handled, so the row must come again; true also where the device's own row wins.
    std::function<bool(const RemoteDataset& row, CloudThread::TMeineFDQuery& local)> storeRow;
};

namespace DownloadRows {

// Refuses the row being stored, as the store refuses a value it cannot take (a DbError that
// refusesRow() accepts): the row then waits alone, kept apart from its table's stamp.
[[noreturn]] void verweigere(const QString& grund);

// A number of a downloaded row, checked: a value that is no whole number or does not fit (it would
// wrap to another record's id) refuses the row as the store refuses a value it cannot take
// (a DbError that refusesRow() accepts), so the rest of the page is stored.
int ganzzahl(const RemoteField& f);
std::int64_t ganzzahl64(const RemoteField& f);
// A number of a real column: infinity, "not a number" and a text that is no number refuse the
// row in the same way.
double kommazahl(const RemoteField& f);

// True when the local store refused this one row (a constraint, a value it cannot take), as
// opposed to a store that cannot work at all (file busy, disk full, lease not had).
bool refusesRow(const DbError& e);

// A downloaded text as the device keeps it: one with a NUL character, which SQLite's texts cannot
// hold whole (its text functions and comparisons stop there), refuses its row as above.
QString text(const QString& value);

// The page statement asking for the rows of exactly one stamp in place of those after it.
QString zeileSql(const QString& pageSql);

// The row's local key, "PRO_ID=900" (several columns separated by ", "), from the fields of the
// local table's key columns other than the tenant; empty when the table is unknown.
QString rowKey(const RemoteDataset& row, const QString& localTable);
// Clears the deletion mark of the local row of that key (a full resynchronisation marked it), so a
// refused row keeps what the device had of it.
void keepLocalRow(const RemoteDataset& row, const QString& localTable, int tenant, DbQuery& q);

// The columns of a remote table that a download stores, in the remote list's order: all but the
// server's stamp and what the client only writes.
std::vector<const RemoteColumnDef*> storedColumns(const RemoteTableDef& table);

// An insert of the columns: `head` is the text up to the column list and already names the first
// `namedInHead` of them ("... INTO T ( a , "); the rest follow, then the values as parameters of
// the local names. A `fixed` column (local name -> SQL literal) takes the literal in place of its
// parameter, or is added at the end when it is not one of the columns.
QString insertSql(const QString& head, const std::vector<const RemoteColumnDef*>& columns, int namedInHead = 0,
                  const std::vector<std::pair<QString, QString>>& fixed = {});

// The insert-or-replace of the columns into `localTable` (as insertSql with that head), made to
// leave alone a local row of the same key that waits for upload (Owner set): the device's change
// goes up first, and the server's word on the row comes down after it. The row then counts as
// read; the statement changes no row (rowsAffected 0).
QString insertUnlessWaitingSql(const QString& localTable, const std::vector<const RemoteColumnDef*>& columns,
                               const std::vector<std::pair<QString, QString>>& fixed = {});

// Binds every column from the row's field of the remote name to the parameter of the local
// name, by its kind; enciphered texts are deciphered. NULL fields give the kind's default.
void bind(const RemoteDataset& row, const std::vector<const RemoteColumnDef*>& columns, DbQuery& q,
          const TVerschluesseln& cipher);

}
