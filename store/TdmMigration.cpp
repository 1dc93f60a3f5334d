/*
 * Creates the device's SQLite file, moves it from the DBVERSION stored in INTERNAL up to a target
 * version, and can rebuild the file from scratch while keeping its settings and tenant logins.
 * SQLiteDB_ErstellenBis reads the version, opens a transaction unless one is already open, and
 * runs each version step through StepRunner, which decides per statement whether a failure is
 * skipped or ends the run. Older table layouts are built from the local schema by finalTable and
 * earlierTable, so early steps reproduce forms that later steps extend or replace.
 * SQLiteDB_Neu_Erstellen reads the rows to keep, reconnects, then drops every table and calls
 * SQLiteDB_Erstellen inside its own transaction, which the nested run joins instead of opening a
 * second one. MandantIDsAusRemoteNachtragen and SyncZeitstempelUebernehmen are reached from steps
 * through StepRunner::store.
 */
#include "Tdm.h"

#include "TDM_Sqlite.h"
#include "DbError.h"
#include "DbTransaction.h"
#include "FailureNote.h"
#include "Guid.h"
#include "Clock.h"
#include "LocalSchema.h"

#include <QMap>
#include <QSet>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <vector>

// The schema run moves any stored version to the current one in one transaction: a step that fails
// beyond its own guard, or an error that ends SQLite's transaction, rolls everything back, so the
// file stays readable at the version it had. Steps below 35 create tables in earlier forms that
// later steps extend or replace; they are derived from the current form minus what came later.

namespace {

// One column definition as ALTER TABLE ADD COLUMN expects it: name and type, then NOT NULL and
// DEFAULT only when the schema sets them; a nullable column without default yields just "name
// type".
QString columnSql(const ColumnDef& c)
{
    QString part = c.name + QLatin1Char(' ') + c.type;
    if (c.notNull)
        part += QLatin1String(" NOT NULL");
    if (!c.defaultSql.isEmpty())
        part += QLatin1String(" DEFAULT ") + c.defaultSql;
    return part;
}

// Throws DbError with code 1 for a name the local schema lacks. Step SQL is built as the argument
// of StepRunner::run, before run's try block is entered, so such an error ends the whole run
// instead of being skipped.
const TableDef& finalTable(const QString& name)
{
    const TableDef* t = findLocalTable(name);
    if (!t)
        throw DbError(1, QStringLiteral("unknown table %1").arg(name));
    return *t;
}

QString finalForm(const QString& name)
{
    return createTableSql(finalTable(name));
}

// An earlier form: the current columns less those added later, optionally with other types or names.
TableDef earlierTable(const QString& name, const QStringList& without,
                      const QMap<QString, QString>& types = {}, const QMap<QString, QString>& renamed = {})
{
    // Copy of the current definition; only its column list is replaced, everything else of the
    // table stays in the current form.
    TableDef t = finalTable(name);
    std::vector<ColumnDef> cols;
    // Taken by value so that changing type or name touches only this copy, never the schema.
    for (ColumnDef c : t.columns) {
        // Left-out names match case-insensitively, while the types and renamed maps are looked up
        // by exact case.
        if (without.contains(c.name, Qt::CaseInsensitive))
            continue;
        if (types.contains(c.name))
            c.type = types.value(c.name);
        // Both maps are keyed by the current column name, because the type is applied before the
        // rename.
        if (renamed.contains(c.name))
            c.name = renamed.value(c.name);
        cols.push_back(c);
    }
    t.columns = cols;
    return t;
}

QString earlierForm(const QString& name, const QStringList& without,
                    const QMap<QString, QString>& types = {}, const QMap<QString, QString>& renamed = {})
{
    return createTableSql(earlierTable(name, without, types, renamed));
}

// An unknown column throws while the SQL is built and so ends the run. Adding a column the table
// already has fails in SQLite without ending the transaction, so under StepRunner::run that
// failure is skipped.
QString addColumn(const QString& table, const QString& column)
{
    const ColumnDef* c = findLocalColumn(finalTable(table), column);
    if (!c)
        throw DbError(1, QStringLiteral("unknown column %1.%2").arg(table, column));
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + columnSql(*c);
}

// Moravel_Gruppen columns that steps 44 to 53 add; the forms created in steps 1 and 35 leave them
// out so those steps can add them.
const QStringList kGruppenLater = {"BER_Teamerfassung", "BER_ZERnurAnsicht", "BER_IstTerminal", "BER_Mitternacht",
                                   "BER_TeamPraesenzzeit", "BER_MitternachtStunden", "BER_TeamLight"};
// Moravel_Gruppen columns added by step 3 and therefore missing from the step-1 form.
const QStringList kGruppenStep3 = {"BER_ZPZ_startstop", "BER_ZER_startstop", "BER_DatumMutieren", "BER_Status4Mutieren",
                                   "BER_TageVeraenderbar", "BER_Buchungssperre"};
// Z_ERFASSUNG columns missing from the step-1 form: the Objekt texts come with step 5, CloudStatus
// with 16, geloescht with 17, the NULL flags with 26, FlagGeloescht with the later rebuilds.
const QStringList kZerLater = {"ObjektAdresse", "ObjektAuftrag", "ObjektWerkAuftrag", "ObjektProjekt", "CloudStatus",
                               "geloescht", "VonIstNULL", "BisIstNULL", "StdIstNULL", "FlagGeloescht"};
const QStringList kZpzLater = {"CloudStatus", "geloescht", "VonIstNULL", "BisIstNULL", "StdIstNULL", "FlagGeloescht"};
// MandantenLogIn columns that step 33 adds to the form created in step 25.
const QStringList kLoginLater = {"Crypto1", "Crypto2", "Crypto3", "MandantID", "SyncTimeStamp", "LastSyncDate"};

// Runs the statements of one version step on the run's query object.
class StepRunner {
public:
    // Keeps a reference to the run's query: every statement of every step reuses that one object,
    // so the runner must not outlive it.
    StepRunner(DbQuery& q) : m_q(q) {}

    // A step statement: its failure is skipped, unless it ended the run's transaction.
    void run(const QString& sql, const std::function<void(DbQuery&)>& bind = {})
    {
        // Only DbError is caught; any other exception leaves run and ends the migration.
        try {
            exec(sql, bind);
        } catch (const DbError&) {
            // With the transaction still open the failed statement is simply skipped; with no
            // connection or a transaction SQLite ended, the error is rethrown.
            DbConnection* c = m_q.connection();
            if (!c || !c->inTransaction())
                throw;
        }
    }
    // A store of the business module (a setting, a tenant's bookmark): it guards itself, but an
    // error that ended the run's transaction ends the run, as it does for a step statement; what
    // followed would be written outside the transaction, and the file left half migrated.
    void store(const std::function<void()>& speichern)
    {
        // Set up before the store so that a failure reported during it can give its reason to the
        // error thrown below.
        const FailureWatch fehler;
        speichern();
        DbConnection* c = m_q.connection();
        // A failed store whose transaction is still open lets the run go on; only a lost
        // transaction ends it.
        if (c && !c->inTransaction())
            throw fehler.failed() ? DbError::withReason(SQLITE_ABORT, fehler.reason()) : DbError(SQLITE_ABORT, QStringLiteral("the schema run's transaction has ended"));
    }
    // A statement whose failure must end the run (rows would be lost otherwise).
    void exec(const QString& sql, const std::function<void(DbQuery&)>& bind = {})
    {
        // The query is shared, so parameters bound by the previous statement are cleared before
        // the next one is prepared.
        m_q.clearParams();
        m_q.setSql(sql);
        if (bind)
            bind(m_q);
        m_q.execSql();
    }
    // Fetches every row and closes the query before returning, so the caller may run statements on
    // the same query while iterating the result.
    std::vector<std::vector<DbField>> rows(const QString& sql)
    {
        m_q.clearParams();
        m_q.setSql(sql);
        m_q.open();
        auto r = m_q.fetchAll();
        m_q.close();
        return r;
    }

    // Rebuilds a table in a new form keeping its rows: copy table, copy, drop, create, copy back,
    // drop the copy. The copy is dropped only after the rows are back.
    void rebuildKeepingRows(const QString& table, const QString& copy, const QStringList& oldNames,
                            const QStringList& newNames, const QString& createNew)
    {
        // Old names are quoted because older forms use non-ASCII names such as LPE_Kürzel; the
        // copy table gets untyped columns under those names.
        QStringList quotedOld;
        for (const QString& n : oldNames)
            quotedOld << QLatin1Char('"') + n + QLatin1Char('"');
        run(QStringLiteral("CREATE TABLE ") + copy + QStringLiteral(" (") + quotedOld.join(QStringLiteral(", ")) + QStringLiteral(")"));
        run(QStringLiteral("INSERT INTO ") + copy + QStringLiteral(" SELECT ") + quotedOld.join(QStringLiteral(", "))
            + QStringLiteral(" FROM ") + table);
        run(QStringLiteral("DROP TABLE ") + table);
        run(createNew);
        // Uses exec, not run: by now the original table is dropped, so a failed copy-back must end
        // the run rather than leave the rows only in the copy. Columns pair by position, so
        // oldNames and newNames need the same length and order; step 60 relies on this to rename a
        // column.
        exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + newNames.join(QStringLiteral(", "))
             + QStringLiteral(") SELECT ") + quotedOld.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + copy);
        run(QStringLiteral("DROP TABLE ") + copy);
    }

    // A step that drops a table and creates it in a new form loses its rows; those that wait to
    // go up (`waiting`, a condition on the old form's columns) were never sent and exist nowhere
    // else. They are set apart before `rebuild` and put back into the new form afterwards, with
    // the columns both forms have (what the new form adds takes its default). Putting them back
    // must not fail: the run ends, and the file stays at its version, rather than lose them.
    void keepWaitingRows(const QString& table, const QString& waiting, const std::function<void()>& rebuild)
    {
        // A copy left over under this name by an earlier run is dropped first, so the CREATE TABLE
        // AS below does not fail on it.
        const QString copy = table + QStringLiteral("_WARTEND");
        run(QStringLiteral("DROP TABLE IF EXISTS ") + copy);
        // Only the rows matching the waiting condition are copied, with the columns of the form
        // before the rebuild.
        run(QStringLiteral("CREATE TABLE ") + copy + QStringLiteral(" AS SELECT * FROM ") + table + QStringLiteral(" WHERE ") + waiting);
        rebuild();
        auto columnsOf = [&](const QString& t) {
            QStringList cols;
            for (const auto& r : rows(QStringLiteral("select name from pragma_table_info('") + t + QStringLiteral("')")))
                cols << r.front().asString();
            return cols;
        };
        QStringList shared;
        // Columns are paired by name, case-insensitively; a column only the old form had is
        // dropped, one only the new form has takes its default.
        const QStringList now = columnsOf(table);
        for (const QString& c : columnsOf(copy))
            if (now.contains(c, Qt::CaseInsensitive))
                shared << QLatin1Char('"') + c + QLatin1Char('"');
        if (!shared.isEmpty())
            exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + shared.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ")
                 + shared.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + copy);
        run(QStringLiteral("DROP TABLE IF EXISTS ") + copy);
    }

private:
    DbQuery& m_q;
};

// What waits to go up in the tables that steps below 30 and 35 drop: changed on the device, or
// (records) finished and not yet known to the server.
const char* const kWartetRecord = "Owner > 0 OR CloudStatus = 0";
// Used for Planung and Moravel_Fotos, which have no CloudStatus test; records use kWartetRecord.
const char* const kWartet = "Owner > 0";

// Column names in schema order, the positional lists that rebuildKeepingRows pairs.
QStringList names(const TableDef& t)
{
    QStringList n;
    for (const auto& c : t.columns)
        n << c.name;
    return n;
}

// Case-insensitive lookup in a fetched row; nullptr when the column is absent, and callers then
// fall back to 0 or an empty value.
const DbField* fieldOf(const std::vector<DbField>& row, const QString& name)
{
    for (const auto& f : row)
        if (f.name().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

} // namespace

void Tdm::setRemoteMandantLookup(std::unique_ptr<RemoteMandantLookup> lookup)
{
    // Takes ownership of the lookup; without one, MandantIDsAusRemoteNachtragen reads the logins
    // and returns without changing them.
    FRemoteMandantLookup = std::move(lookup);
}

void Tdm::SQLiteDB_Erstellen()
{
    SQLiteDB_ErstellenBis(SQLiteDBVersion);
}

// Each step is guarded by the version it belongs to, so one call can cross many versions; the
// final version write and the commit happen only after the last applicable step.
void Tdm::SQLiteDB_ErstellenBis(int ziel)
{
    auto q = GetQueryInstance();
    // INTERNAL holds the version, so it must exist before the version can be read; IF NOT EXISTS
    // leaves an existing table and its rows as they are.
    q->setSql(QStringLiteral("CREATE TABLE IF NOT EXISTS INTERNAL (  KEYVALUE  varchar(50) PRIMARY KEY NOT NULL,  INTVALUE  integer DEFAULT 0,  TXTVALUE  varchar(255) DEFAULT ''  ); "));
    q->execSql();

    // Read directly: a failure here must end the run, not read as version 0 and rebuild the file.
    int v = 0;
    q->setSql(QStringLiteral(" SELECT INTVALUE FROM INTERNAL  WHERE KEYVALUE = :KEYVALUE"));
    q->paramByName(QStringLiteral("KEYVALUE")).setAsString(QStringLiteral("DBVERSION"));
    q->open();
    if (!q->eof() && !q->fieldByName(QStringLiteral("INTVALUE")).isNull())
        v = q->fieldByName(QStringLiteral("INTVALUE")).asInteger();
    q->close();
    // A file from newer code is left untouched and reported through TNeuereDBVersion.
    if (v > SQLiteDBVersion)
        throw TNeuereDBVersion(v);
    // Nothing to migrate. Only a call for the current version also tries the indexes; a call with
    // a lower target, say ziel 30 on a file at 40, returns without any change.
    if (v >= ziel) {
        if (ziel == SQLiteDBVersion)
            LegeIndizesAn(*q);
        return;
    }

    DbConnection* conn = q->connection();
    // Its own transaction, or the rebuild's, which empties the file in the same one.
    std::optional<DbTransaction> tx;
    // Inside SQLiteDB_Neu_Erstellen a transaction is already open, so none is started here and
    // that caller commits.
    if (!conn->inTransaction())
        tx.emplace(*conn);
    {
        StepRunner s(*q);
        // A step below N belongs to version N; the exact-version steps run on the way past N.
        const auto below = [&](int n) { return v < n && n <= ziel; };
        // Runs only for a file that starts exactly at n; a file created fresh at version 0 never
        // takes these steps.
        const auto exactly = [&](int n) { return v == n && n < ziel; };
        // Writes 0 under the given INTERNAL key through store, so only a lost transaction ends the
        // run.
        const auto zeroSetting = [&](const char* key) { s.store([&] { InternalSchreibeINT(QString::fromLatin1(key), 0); }); };

        if (below(1)) {
            s.run(earlierForm("A_ADRESSEN", {"FlagGeloescht"}));
            // The renamed value carries its own double quotes so the created table has the quoted
            // non-ASCII column name of the old form.
            s.run(earlierForm("A_PERSONAL", {"FlagGeloescht"}, {}, {{"LPE_Kuerzel", QString::fromUtf8("\"LPE_Kürzel\"")}}));
            s.run(earlierForm("M_MATERIALPREISE", {"FlagGeloescht"}));
            s.run(earlierForm("M_Material", {"MTE_ZusatzText", "FlagGeloescht"}));
            s.run(earlierForm("P_PROJEKT", {"PRO_ADR1", "PRO_ADR2", "PRO_ADRRechnung", "FlagGeloescht", "FilterZahl1"},
                              {{"PRO_Nr", "nvarchar(50)"}, {"PRO_Bezeichnung", "nvarchar(50)"}}));
            s.run(earlierForm("R_KAUFTRAG", {"FlagGeloescht"}, {{"RKA_ExtAufNr", "nvarchar(50)"}, {"RKA_Bezeichnung", "nvarchar(50)"}}));
            s.run(earlierForm("R_KWERKAUFTRAG", {"FlagGeloescht"}, {{"RKA_ExtAufNr", "nvarchar(50)"}, {"RKA_Bezeichnung", "nvarchar(50)"}}));
            s.run(earlierForm("Z_ERFASSUNG", kZerLater));
            s.run(QStringLiteral("CREATE INDEX Z_ERFASSUNG_Index01 ON Z_ERFASSUNG (ZER_ID)"));
            s.run(QStringLiteral("CREATE INDEX Z_ERFASSUNG_Index02 ON Z_ERFASSUNG (MobileID)"));
            s.run(earlierForm("Z_KOSTENART", {"FlagGeloescht"}));
            s.run(earlierForm("Z_KOSTENSTELLE", {"FlagGeloescht"}));
            s.run(earlierForm("Z_PRAESENZZEIT", kZpzLater));
            s.run(QStringLiteral("CREATE INDEX Z_PRAESENZZEIT_Index01 ON Z_PRAESENZZEIT (ZPZ_ID)"));
            s.run(QStringLiteral("CREATE INDEX Z_PRAESENZZEIT_Index02 ON Z_PRAESENZZEIT (MobileID)"));
            QStringList gruppenLater = kGruppenLater;
            gruppenLater << kGruppenStep3 << "BER_InZukunftErlauben" << "BER_ZPZ_automatik" << "BER_Runden" << "BER_Planung"
                         << "BER_LoescheWieTage" << "FlagGeloescht";
            s.run(earlierForm("Moravel_Gruppen", gruppenLater));
            s.run(earlierForm("Moravel_User", {"FlagGeloescht"}));
        }
        if (below(2))
            s.run(earlierForm("Moravel_Fotos", {"PIC_ZER_ID", "FlagGeloescht"}));
        if (below(3)) {
            for (const QString& c : kGruppenStep3)
                s.run(addColumn("Moravel_Gruppen", c));
            // Every group row gets the same booking lock date, bound as a parameter.
            s.run(QStringLiteral(" update Moravel_Gruppen  set BER_Buchungssperre = :Datum "),
                  [](DbQuery& p) { p.paramByName(QStringLiteral("Datum")).setAsDateTime(TDateTime::encode(2000, 1, 1)); });
        }
        if (below(4)) {
            s.run(addColumn("Moravel_Gruppen", "BER_InZukunftErlauben"));
            zeroSetting("SYNCVERSION");
        }
        if (below(5)) {
            for (const char* c : {"ObjektAdresse", "ObjektAuftrag", "ObjektWerkAuftrag", "ObjektProjekt"})
                s.run(addColumn("Z_ERFASSUNG", c));
            zeroSetting("SYNCVERSION");
        }
        if (below(8)) {
            for (const char* c : {"PRO_ADR1", "PRO_ADR2", "PRO_ADRRechnung"})
                s.run(addColumn("P_PROJEKT", c));
        }
        if (exactly(9)) {
            s.run(QStringLiteral(" drop table MON_Plan "));
            s.run(QStringLiteral(" drop table MON_Team "));
            s.run(QStringLiteral(" drop table MON_TeamPersonal "));
        }
        if (below(10)) {
            s.run(earlierForm("Planung", {"MPL_von", "MPL_bis", "MPL_TER_Backcolor", "FlagGeloescht"}));
            s.run(earlierForm("Planung_Team", {"FlagGeloescht"}));
            s.run(earlierForm("Planung_TeamPersonal", {"FlagGeloescht"}));
            zeroSetting("SyncVersionPlanung");
        }
        if (below(11))
            s.run(addColumn("Moravel_Gruppen", "BER_ZPZ_automatik"));
        if (below(12)) {
            s.run(addColumn("Moravel_Gruppen", "BER_Runden"));
            s.run(QStringLiteral(" update Moravel_Gruppen  set BER_Runden = 1 "));
        }
        if (below(13)) {
            for (const QString& t : {QStringLiteral("R_KAUFTRAG"), QStringLiteral("R_KWERKAUFTRAG")}) {
                const TableDef form = earlierTable(t, {"FlagGeloescht"});
                // Same names on both sides, so the rows move column for column into the recreated
                // table.
                s.rebuildKeepingRows(t, t + QStringLiteral("01"), names(form), names(form), createTableSql(form));
            }
        }
        if (below(14)) {
            const TableDef form = earlierTable("P_PROJEKT", {"FlagGeloescht", "FilterZahl1"});
            s.rebuildKeepingRows("P_PROJEKT", "P_PROJEKT01", names(form), names(form), createTableSql(form));
        }
        if (below(15))
            s.store([&] { InternalSchreibeTXT(QStringLiteral("DeviceGUID"), Guid::newGuidText()); });
        if (below(16)) {
            s.run(addColumn("Z_ERFASSUNG", "CloudStatus"));
            s.run(QStringLiteral(" update Z_ERFASSUNG set CloudStatus = 2 "));
            s.run(addColumn("Z_PRAESENZZEIT", "CloudStatus"));
            s.run(QStringLiteral(" update Z_PRAESENZZEIT set CloudStatus = 2 "));
        }
        if (below(17)) {
            s.run(addColumn("Z_PRAESENZZEIT", "geloescht"));
            s.run(addColumn("Z_ERFASSUNG", "geloescht"));
        }
        if (below(18)) {
            s.run(addColumn("Planung", "MPL_von"));
            s.run(addColumn("Planung", "MPL_bis"));
            // Step 18 derives MPL_von from each row's date at hour MPL_OrderNr, clamped to 6..20,
            // and MPL_bis one hour later: order number 3 gives 06:00 to 07:00, 25 gives 20:00 to
            // 21:00, and a row without it 06:00 to 07:00.
            for (const auto& row : s.rows(QStringLiteral(" select * from Planung "))) {
                const DbField* orderNr = fieldOf(row, "MPL_OrderNr");
                const DbField* datum = fieldOf(row, "MPL_Datum");
                const DbField* mid = fieldOf(row, "Mandant_ID");
                const DbField* guid = fieldOf(row, "MPL_GUID");
                int hour = orderNr ? orderNr->asInteger() : 0;
                hour = std::clamp(hour, 6, 20);
                const TDateTime von = (datum ? datum->asDateTime() : TDateTime()).dateOnly().addMSecs(std::int64_t(hour) * 3600000);
                const TDateTime bis = von.addMSecs(60 * 60000);
                // A separate query, with the same rule as StepRunner::run: a failed update is
                // skipped unless the transaction has ended.
                auto u = GetQueryInstance();
                try {
                    u->setSql(QStringLiteral(" update planung  set MPL_von = :von, MPL_bis = :bis  where Mandant_ID=:mid and MPL_GUID = :guid"));
                    u->paramByName(QStringLiteral("von")).setAsDateTime(von);
                    u->paramByName(QStringLiteral("bis")).setAsDateTime(bis);
                    u->paramByName(QStringLiteral("mid")).setAsInteger(mid ? mid->asInteger() : 0);
                    u->paramByName(QStringLiteral("guid")).setAsGuid(guid ? guid->asGuid() : QString());
                    u->execSql();
                } catch (const DbError&) {
                    if (!conn->inTransaction())
                        throw;
                }
            }
        }
        if (below(19))
            s.run(addColumn("M_Material", "MTE_ZusatzText"));
        if (below(20))
            s.run(addColumn("Moravel_Gruppen", "BER_Planung"));
        if (below(21))
            s.run(addColumn("Moravel_Gruppen", "BER_LoescheWieTage"));
        if (below(22))
            s.run(finalForm("Planung_AktiveTeams"));
        if (below(23)) {
            s.run(earlierForm("P_PROJEKTPHASEN", {"FlagGeloescht"}));
            s.run(earlierForm("P_PROJEKTPHASEN_DETAIL", {"FlagGeloescht"}));
            s.run(earlierForm("Moravel_GruppenKA", {"FlagGeloescht"}));
        }
        if (below(24))
            zeroSetting("SYNCVERSION");
        if (below(25))
            s.run(earlierForm("MandantenLogIn", kLoginLater));
        if (below(26)) {
            struct Flags { const char* table; const char* von; const char* bis; const char* std; const char* datum; };
            for (const Flags& f : {Flags{"Z_ERFASSUNG", "ZER_Von", "ZER_Bis", "ZER_Std", "ZER_Datum"},
                                   Flags{"Z_PRAESENZZEIT", "ZPZ_Von", "ZPZ_Bis", "ZPZ_Std", "ZPZ_Datum"}}) {
                const QString t = QString::fromLatin1(f.table);
                for (const char* c : {"VonIstNULL", "BisIstNULL", "StdIstNULL"})
                    s.run(addColumn(t, c));
                const auto setFlag = [&](const char* flag, const char* column) {
                    // Marks every row whose time part in the given column is midnight, matched
                    // through MobileID.
                    s.run(QStringLiteral(" update %1  SET %2 = 1  WHERE MobileID in (SELECT MobileID  FROM %1 where time(%3) = time('00:00:00'))")
                              .arg(t, QString::fromLatin1(flag), QString::fromLatin1(column)));
                };
                setFlag("BisIstNULL", f.bis);
                setFlag("VonIstNULL", f.von);
                setFlag("StdIstNULL", f.std);
            }
            // Read from the settings, not through store; without a stored user the marking below
            // is skipped.
            const int lpe = InternalLeseINT(QStringLiteral("User_LPE_ID"), 0);
            if (lpe > 0) {
                // Rows after the booking lock date with any NULL flag get Owner 1, the value
                // kWartet and kWartetRecord treat as waiting to go up.
                const TDateTime ab = GibDatumBuchungssperre(lpe).dateOnly();
                for (const auto& [t, d] : {std::pair{"Z_ERFASSUNG", "ZER_Datum"}, std::pair{"Z_PRAESENZZEIT", "ZPZ_Datum"}})
                    s.run(QStringLiteral(" update %1  set Owner = 1  where %2 > :Datum  and (VonIstNULL = 1 or BisIstNULL = 1 or StdIstNULL = 1)")
                              .arg(QString::fromLatin1(t), QString::fromLatin1(d)),
                          [ab](DbQuery& p) { p.paramByName(QStringLiteral("Datum")).setAsDate(ab); });
            }
        }
        if (below(27))
            s.run(addColumn("Moravel_Fotos", "PIC_ZER_ID"));
        if (below(30)) {
            // Planung rows waiting to go up survive the drop and recreation of the table.
            s.keepWaitingRows(QStringLiteral("Planung"), QString::fromLatin1(kWartet), [&] {
                s.run(QStringLiteral("DROP TABLE Planung"));
                s.run(earlierForm("Planung", {"MPL_TER_Backcolor", "FlagGeloescht"}));
            });
            // The material tables are dropped without keeping rows.
            s.run(QStringLiteral("DROP TABLE M_Material"));
            s.run(earlierForm("M_Material", {"FlagGeloescht"}));
            s.run(QStringLiteral("DROP TABLE M_MATERIALPREISE"));
            s.run(earlierForm("M_MATERIALPREISE", {"FlagGeloescht"}));
            s.keepWaitingRows(QStringLiteral("Z_ERFASSUNG"), QString::fromLatin1(kWartetRecord), [&] {
                s.run(QStringLiteral("DROP TABLE Z_ERFASSUNG"));
                s.run(earlierForm("Z_ERFASSUNG", {"FlagGeloescht"}));
            });
            s.run(QStringLiteral("CREATE INDEX Z_ERFASSUNG_Index01 ON Z_ERFASSUNG (ZER_ID)"));
            s.run(QStringLiteral("CREATE INDEX Z_ERFASSUNG_Index02 ON Z_ERFASSUNG (MobileID)"));
            zeroSetting("SYNCVERSION");
            zeroSetting("SyncVersionPlanung");
        }
        if (below(31)) {
            s.run(addColumn("Planung", "MPL_TER_Backcolor"));
            zeroSetting("SyncVersionPlanung");
        }
        if (below(32))
            s.run(addColumn("INTERNAL", "DTVALUE"));
        if (below(33)) {
            for (const QString& c : kLoginLater)
                s.run(addColumn("MandantenLogIn", c));
        }
        if (below(34)) {
            // Three months before now, stored as text by DTDatetimeToString and bound to both
            // columns.
            const QString vorDreiMonaten = DTDatetimeToString(TDateTime::fromQDateTime(Clock::currentDateTime().addMonths(-3)));
            s.run(QStringLiteral(" update MandantenLogIn  set SyncTimeStamp = :Stempel, LastSyncDate = :Stempel "),
                  [&](DbQuery& p) { p.paramByName(QStringLiteral("Stempel")).setAsString(vorDreiMonaten); });
            // Goes through store so that its own failures, which it guards, do not end the run
            // unless the transaction ended.
            s.store([&] { MandantIDsAusRemoteNachtragen(); });
        }
        if (below(35)) {
            for (const char* t : {"A_ADRESSEN", "A_PERSONAL", "Moravel_User", "Moravel_Gruppen", "P_PROJEKT", "Moravel_Fotos",
                                  "R_KAUFTRAG", "R_KWERKAUFTRAG", "Z_KOSTENART", "Z_KOSTENSTELLE", "Z_PRAESENZZEIT",
                                  "Z_ERFASSUNG", "M_Material", "M_MATERIALPREISE"}) {
                const QString name = QString::fromLatin1(t);
                const auto rebuild = [&] {
                    s.run(QStringLiteral("DROP TABLE IF EXISTS ") + name);
                    // Three tables are recreated in an intermediate form (A_PERSONAL with its old
                    // column name, Moravel_Gruppen without the later group columns, P_PROJEKT
                    // without FilterZahl1) because steps 38, 44 to 53 and 60 bring them to the
                    // current form; all others get the current form.
                    if (name == QLatin1String("A_PERSONAL"))
                        s.run(earlierForm(name, {}, {}, {{"LPE_Kuerzel", QString::fromUtf8("\"LPE_Kürzel\"")}}));
                    else if (name == QLatin1String("Moravel_Gruppen"))
                        s.run(earlierForm(name, kGruppenLater));
                    else if (name == QLatin1String("P_PROJEKT"))
                        s.run(earlierForm(name, {"FilterZahl1"}));
                    else
                        s.run(finalForm(name));
                };
                // Master data comes again from the server; what the device made and has not sent
                // exists only here.
                if (name == QLatin1String("Z_ERFASSUNG") || name == QLatin1String("Z_PRAESENZZEIT"))
                    s.keepWaitingRows(name, QString::fromLatin1(kWartetRecord), rebuild);
                else if (name == QLatin1String("Moravel_Fotos"))
                    s.keepWaitingRows(name, QString::fromLatin1(kWartet), rebuild);
                else
                    rebuild();
            }
            // These tables are not rebuilt in step 35 and get FlagGeloescht added in place.
            for (const char* t : {"P_PROJEKTPHASEN", "P_PROJEKTPHASEN_DETAIL", "Moravel_GruppenKA", "Planung", "Planung_Team",
                                  "Planung_TeamPersonal"})
                s.run(addColumn(QString::fromLatin1(t), "FlagGeloescht"));
        }
        if (below(36))
            s.run(earlierForm("SyncFortschritt", {"IstNeustart"}));
        if (below(37)) {
            // The planning sync counter is zeroed only when it is above 0, read directly rather
            // than through store.
            if (InternalLeseINT(QStringLiteral("SyncVersionPlanung"), 0) > 0)
                zeroSetting("SyncVersionPlanung");
        }
        if (below(38))
            s.run(addColumn("P_PROJEKT", "FilterZahl1"));
        if (below(39))
            s.run(finalForm("Moravel_Filter"));
        if (below(40))
            s.run(finalForm("Moravel_Team"));
        if (below(41))
            s.run(finalForm("Moravel_TeamAktiveLPE"));
        if (below(42)) {
            s.run(finalForm("Z_ERFASSUNG_TEMP"));
            s.run(finalForm("Z_PRAESENZZEIT_TEMP"));
        }
        if (below(43))
            s.run(finalForm("Moravel_TeamZPZ"));
        if (below(44))
            s.run(addColumn("Moravel_Gruppen", "BER_Teamerfassung"));
        if (below(45)) {
            // One bookmark per stored login; an empty row stands for tenant 0.
            for (const auto& row : s.rows(QStringLiteral("select mandantid from Mandantenlogin")))
                s.store([&] { LastSyncDateSET(TDateTime::encode(2000, 1, 1), row.empty() ? 0 : row.front().asInteger()); });
        }
        if (below(46))
            s.run(addColumn("Moravel_Gruppen", "BER_ZERnurAnsicht"));
        if (below(47)) {
            s.run(finalForm("Moravel_Rapport_ZER"));
            s.run(finalForm("Moravel_Rapport"));
        }
        if (below(48)) {
            s.run(finalForm("Moravel_GruppenKS"));
            s.run(finalForm("Moravel_GruppenTeam"));
        }
        if (below(49))
            s.store([&] { SyncZeitstempelUebernehmen(TDateTime::encode(2017, 5, 1, 0, 0, 0, 1)); });
        if (below(50))
            s.run(addColumn("Moravel_Gruppen", "BER_IstTerminal"));
        if (below(51))
            s.run(addColumn("Moravel_Gruppen", "BER_Mitternacht"));
        if (below(52)) {
            s.run(addColumn("Moravel_Gruppen", "BER_TeamPraesenzzeit"));
            s.run(addColumn("Moravel_Gruppen", "BER_MitternachtStunden"));
        }
        if (below(53)) {
            s.run(addColumn("Moravel_Gruppen", "BER_TeamLight"));
            s.run(addColumn("Moravel_Gruppen", "BER_TeamLight")); // runs twice, as it always did; fails quietly
        }
        if (below(54)) {
            s.run(earlierForm("Moravel_PauseZER", {"Zeitstempel"}));
            s.run(earlierForm("Moravel_PauseZPZ", {"Zeitstempel"}));
        }
        if (below(55)) {
            s.run(addColumn("Moravel_PauseZER", "Zeitstempel"));
            s.run(addColumn("Moravel_PauseZPZ", "Zeitstempel"));
        }
        if (below(56))
            s.run(addColumn("SyncFortschritt", "IstNeustart"));
        if (below(57))
            s.run(finalForm("Planung_TeamErlaubnis"));
        if (exactly(57))
            s.store([&] { SyncZeitstempelUebernehmen(TDateTime::encode(2000, 1, 1)); });
        if (below(60)) {
            // The old name is unquoted here because rebuildKeepingRows quotes the names it reads;
            // rows leave under LPE_Kürzel and come back under the current names, paired by
            // position.
            TableDef oldForm = earlierTable("A_PERSONAL", {}, {}, {{"LPE_Kuerzel", QString::fromUtf8("LPE_Kürzel")}});
            s.rebuildKeepingRows("A_PERSONAL", "A_PERSONAL01", names(oldForm), names(finalTable("A_PERSONAL")),
                                 finalForm("A_PERSONAL"));
        }

        // A run to a lower target creates no indexes; only the current version gets them.
        if (ziel == SQLiteDBVersion) {
            for (const QString& sql : localSchemaIndexStatements())
                s.run(sql);
        }

        // The version is written last and in the same transaction, so a run that ends early leaves
        // the old version in place.
        s.store([&] {
            InternalSchreibeINT(QStringLiteral("DBVERSION"), ziel);
            InternalSchreibeBool(QStringLiteral("UpdateInfoAusblenden"), false);
        });
        // Commits only a transaction opened here; a joined one is committed by its owner.
        if (tx)
            tx->commit();
    }
}

void Tdm::LegeIndizesAn(DbQuery& q)
{
    // A file at the current version that lacks an index (made before the index existed) gets it
    // here; one that cannot get it (full disk, read-only copy) still works, only slower.
    for (const QString& sql : localSchemaIndexStatements()) {
        // Each index is tried on its own, so one that fails does not keep the others from being
        // created.
        try {
            q.clearParams();
            q.setSql(sql);
            q.execSql();
        } catch (const DbError&) {
        }
    }
}

void Tdm::MandantIDsAusRemoteNachtragen()
{
    std::vector<std::vector<DbField>> logins;
    {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(" select * from MandantenLogin "));
        q->open();
        logins = q->fetchAll();
    }
    // No logins or no lookup: returns before connecting, so disconnect is not called either.
    if (logins.empty() || !FRemoteMandantLookup)
        return;
    RemoteMandantLookup& remote = *FRemoteMandantLookup;
    try {
        // A refused connection skips the updates but still reaches the disconnect below.
        if (remote.connect()) {
            for (const auto& row : logins) {
                const DbField* pin = fieldOf(row, "FirmaPin");
                int id = 0;
                try {
                    // A row without FirmaPin asks for pin 0.
                    id = remote.mandantIdForPin(pin ? pin->asLargeInt() : 0);
                } catch (const std::exception&) {
                    break; // the rows not reached keep MandantID 0; the login fills them later
                }
                // Unknown pins, answered with 0 or less, leave their row unchanged.
                if (id <= 0)
                    continue;
                // A failed update is ignored and the next login is tried.
                try {
                    auto u = GetQueryInstance();
                    u->setSql(QStringLiteral(" update MandantenLogin  set MandantID = :MandantID  where FirmaPin = :FirmaPin "));
                    u->paramByName(QStringLiteral("MandantID")).setAsInteger(id);
                    u->paramByName(QStringLiteral("FirmaPin")).setAsLargeInt(pin ? pin->asLargeInt() : 0);
                    u->execSql();
                } catch (const DbError&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    // Disconnect is tried after a refused connect too; its errors are ignored.
    try {
        remote.disconnect();
    } catch (const std::exception&) {
    }
}

void Tdm::SyncZeitstempelUebernehmen(TDateTime dt)
{
    std::vector<std::vector<DbField>> logins;
    {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(" select * from MandantenLogin "));
        q->open();
        logins = q->fetchAll();
    }
    // Moves each tenant's SyncTimeStamp back to dt when the stored stamp is later; earlier or
    // equal stamps stay. Because dt is the fallback of DTstringToDatetime, an empty or unreadable
    // stamp reads as dt and stays.
    for (const auto& row : logins) {
        const DbField* stamp = fieldOf(row, "SyncTimeStamp");
        const DbField* mid = fieldOf(row, "MandantID");
        const TDateTime value = DTstringToDatetime(stamp ? stamp->asString() : QString(), dt);
        if (dt.toMSecs() < value.toMSecs())
            LastSyncTimeStampSET(dt, mid ? mid->asInteger() : 0);
    }
    try {
        auto q = GetQueryInstance();
        // Every SyncFortschritt row gets dt, unconditionally; a failure is ignored.
        q->setSql(QStringLiteral(" update SyncFortschritt  set Zeitstempel = '") + DTDatetimeToString(dt) + QStringLiteral("'"));
        q->execSql();
    } catch (const DbError&) {
    }
}

void Tdm::SQLiteDB_Neu_Erstellen()
{
    // The cloud and upload threads are stopped and released before the connection is replaced.
    if (FDatenAusCloudThread) {
        FDatenAusCloudThread->Terminate();
        FDatenAusCloudThread.reset();
    }
    if (FFTPUploadThread) {
        FFTPUploadThread->Terminate();
        FFTPUploadThread.reset();
    }

    // A read that fails ends the rebuild here, before anything is dropped: the rows it could not
    // read would otherwise be lost as if there were none.
    auto keep = [this](const QString& sql) {
        auto q = GetQueryInstance();
        q->setSql(sql);
        q->open();
        return q->fetchAll();
    };
    // Only these rows survive the rebuild; every other table is emptied.
    const auto settings = keep(QStringLiteral(" select * from Internal "));
    const auto logins = keep(QStringLiteral(" select * from MandantenLogIn "));

    // If reconnecting fails the call returns quietly, with nothing dropped and the kept rows
    // unused.
    SQLiteVerbinden(false);
    if (!SQLiteVerbinden(true))
        return;
    auto q = GetQueryInstance();
    DbConnection* conn = q->connection();
    // Inserts each kept row with only the columns the current form knows, each bound as the SQLite
    // type it had; parameters are numbered p0, p1, ... per row, counting written columns only.
    const auto restore = [&](const QString& table, const std::vector<std::vector<DbField>>& rows) {
        const TableDef& def = finalTable(table);
        for (const auto& row : rows) {
            QStringList cols, params;
            q->clearParams();
            int i = 0;
            for (const DbField& f : row) {
                const ColumnDef* c = findLocalColumn(def, f.name());
                if (!c)
                    continue; // only the table's known columns are written
                const QString p = QStringLiteral("p%1").arg(i++);
                cols << c->name;
                params << QLatin1Char(':') + p;
                DbParam& par = q->paramByName(p);
                switch (f.value().type()) {
                case DbValue::Type::Null: par.clear(); break;
                case DbValue::Type::Integer: par.setAsLargeInt(f.asLargeInt()); break;
                case DbValue::Type::Float: par.setAsFloat(f.asFloat()); break;
                case DbValue::Type::Text: par.setAsString(f.asString()); break;
                case DbValue::Type::Blob: par.setAsBlob(f.asBytes()); break;
                }
            }
            q->setSql(QStringLiteral("INSERT INTO ") + def.name + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
                      + QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QStringLiteral(")"));
            q->execSql();
        }
    };
    // Emptying the file, the new schema and the copy-back are one transaction: a failure on the
    // way (a kept row the new tables refuse, say) leaves the file as it was before the rebuild,
    // settings, logins and records included, and reaches the caller.
    {
        // SQLiteDB_Erstellen below finds this transaction open and joins it, so dropping,
        // recreating and restoring commit or fail together.
        DbTransaction tx(*conn);
        StepRunner s(*q);
        QStringList tables;
        for (const auto& row : s.rows(QStringLiteral(" SELECT name FROM sqlite_master  WHERE type='table' ORDER BY name;")))
            tables << row.at(0).asString();
        // The names come from the file itself; quoted so that none can change the statement.
        for (QString name : tables)
            s.run(QStringLiteral("DROP Table if Exists \"") + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QStringLiteral("\""));
        SQLiteDB_Erstellen();
        if (!settings.empty()) {
            // Erstellen has just written rows into INTERNAL; they are removed so the kept rows can
            // be put back under the same keys.
            q->setSql(QStringLiteral(" delete from Internal "));
            q->execSql();
            restore(QStringLiteral("INTERNAL"), settings);
            // SQLite's LIKE ignores ASCII case by default, so keys such as SYNCVERSION and
            // SyncVersionPlanung are removed too.
            q->setSql(QStringLiteral(" delete from Internal  where KeyValue like '%aktuelle%' or KeyValue like '%Scan%' or KeyValue like '%Sync%' "));
            q->execSql();
        }
        if (!logins.empty()) {
            restore(QStringLiteral("MandantenLogIn"), logins);
            q->clearParams();
            // The logins come back with empty sync stamps.
            q->setSql(QStringLiteral(" update MandantenLogIn  set SyncTimeStamp = '', LastSyncDate = '' "));
            q->execSql();
        }
        tx.commit();
    }
    // The freed pages go back to the file system; no transaction may be open for it.
    try {
        // Runs after the commit, as VACUUM cannot run inside a transaction; a failure leaves the
        // file larger but usable.
        q->clearParams();
        q->setSql(QStringLiteral("VACUUM"));
        q->execSql();
    } catch (const DbError&) {
    }
}
