#pragma once
// The statements on one time entry that several operations of the business module share. Each
// statement addresses exactly one row: the record's own key within the logged-in tenant (see
// RecordKey), never MobileID alone.

#include "DateTime.h"
#include "RecordKey.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DbQuery;
class Tdm;

namespace ZerStatements {

using Binder = std::function<void(DbQuery&)>;

// A date-time the stored text form can hold (0001-01-01 to 9999-12-31).
bool istZeitpunkt(TDateTime t);
// A time of day dated 1899-12-30, 24:00 (1.0) included.
bool istTageszeit(TDateTime t);

// Runs an insert that writes nothing while its :MobileID is taken, moving the identity one
// millisecond on each time (and past midnight's end back to -3): the identity used, 0 when none
// was free. A failing statement throws DbError.
std::int32_t einfuegenMitFreierID(DbQuery& q, std::int32_t MobileID);

// One of the two record tables: its name and the columns that identify a record in it.
struct Satztabelle {
    const char* tabelle;
    const char* id;       // the key within the tenant
    const char* person;
    const char* erfdat;   // creation stamp
};
extern const Satztabelle Zeiten;     // Z_ERFASSUNG
extern const Satztabelle Praesenz;   // Z_PRAESENZZEIT

// The WHERE part of a statement on one record: " WHERE Mandant_ID = <tenant> AND <id> = :SatzID
// AND MobileID = :MobileID" and, for a key still made of the MobileID, the key's person;
// bindeSchluessel gives it the key's values.
QString schluesselWhere(const Tdm& d, const Satztabelle& t);
void bindeSchluessel(DbQuery& q, const RecordKey& key);
// The id the record carries now: the key's own while that row is there, else the server's id the
// synchronisation gave it meanwhile (same MobileID, person and creation day). Nothing when the
// record is gone or cannot be told apart. A failing read throws DbError.
std::optional<RecordKey> aktuellerSchluessel(Tdm& d, const Satztabelle& t, const RecordKey& key);
// Runs `sql` (whose WHERE part is schluesselWhere) on the record: the rows written, 0 when the
// record is not there (also after looking for its new id). Throws DbError.
int aufSatz(Tdm& d, const Satztabelle& t, const RecordKey& key, const QString& sql, const Binder& bind);
// The record's row with the given columns, opened (after looking for its new id); eof() when it
// is not there. Throws DbError.
std::unique_ptr<DbQuery> oeffne(Tdm& d, const Satztabelle& t, const RecordKey& satz, const QString& columns);
// The record's key as the given row (with the id, MobileID, person and creation columns) names it.
RecordKey schluesselAusZeile(const DbQuery& q, const Satztabelle& t);

// The audit user: the short name followed by "-mv".
QString mutUser(const Tdm& d);

// "UPDATE Z_ERFASSUNG SET <setList>" on the entry, with ZER_MUTDAT and ZER_MUTUSER when `audit`;
// `extraCondition` is appended to the WHERE part. Guarded: false when the statement failed or the
// entry is not there (a row the condition leaves alone counts as written).
bool update(Tdm& d, const RecordKey& satz, const QString& setList, const Binder& bind, bool audit = true,
            const QString& extraCondition = QString());

// The entry's row with the given columns, opened; eof() when there is none. Throws DbError.
std::unique_ptr<DbQuery> select(Tdm& d, const RecordKey& satz, const QString& columns);

// The times of the entry (see Tdm::ZER_speichernZeiten); false when refused or failed.
bool speichernZeiten(Tdm& d, const RecordKey& satz, TDateTime von, TDateTime bis, TDateTime dauer, double std100,
                     bool nurVonZeit, bool VonIstNULL);
// Finished (komplett stored as 0) or still being recorded (1); the server has not seen this state.
bool setzeKomplett(Tdm& d, const RecordKey& satz, bool komplett);
bool setzeSperre(Tdm& d, const RecordKey& satz, bool sperren);
// Rates and amounts; false when there is no entry or the write failed. A failing read throws.
bool speichernKosten(Tdm& d, const RecordKey& satz);

// Ends a running entry at `bis`: times, costs, unlocked, finished; all of it or nothing.
bool schliesseEintrag(Tdm& d, const RecordKey& satz, TDateTime von, TDateTime bis, TDateTime dauer, double std100);

}
