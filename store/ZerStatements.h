#pragma once
// The statements on one time entry that several operations of the business module share. Each
// statement addresses exactly one row, by its own key within the logged-in tenant: the row of the
// caller's MobileID that this device holds as its own (see eigeneZeileWhere).

#include "DateTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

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

// The WHERE part that picks the one row a record's statement writes, by its own key (`idSpalte`)
// within the tenant, for the caller's :MobileID. MobileID is not unique (a downloaded row of
// another device may carry the same one), so the key is chosen in one statement: a record not yet
// uploaded (its key is its MobileID) first, then the row open in an editor, then the current
// person's, then the one changed on this device.
QString eigeneZeileWhere(const Tdm& d, const QString& tabelle, const QString& idSpalte, const QString& personSpalte);

// The audit user: the short name followed by "-mv".
QString mutUser(const Tdm& d);

// "UPDATE Z_ERFASSUNG SET <setList>" on the entry, with ZER_MUTDAT and ZER_MUTUSER when `audit`;
// `extraCondition` is appended to the WHERE part. Guarded: false when the statement failed.
bool update(Tdm& d, std::int32_t MobileID, const QString& setList, const Binder& bind, bool audit = true,
            const QString& extraCondition = QString());

// The entry's row with the given columns, opened; eof() when there is none. Throws DbError.
std::unique_ptr<DbQuery> select(Tdm& d, std::int32_t MobileID, const QString& columns);

// The times of the entry (see Tdm::ZER_speichernZeiten); false when refused or failed.
bool speichernZeiten(Tdm& d, std::int32_t MobileID, TDateTime von, TDateTime bis, TDateTime dauer, double std100,
                     bool nurVonZeit, bool VonIstNULL);
// Finished (komplett stored as 0) or still being recorded (1); the server has not seen this state.
bool setzeKomplett(Tdm& d, std::int32_t MobileID, bool komplett);
bool setzeSperre(Tdm& d, std::int32_t MobileID, bool sperren);
// Rates and amounts; false when there is no entry or the write failed. A failing read throws.
bool speichernKosten(Tdm& d, std::int32_t MobileID);

// Ends a running entry at `bis`: times, costs, unlocked, finished; all of it or nothing.
bool schliesseEintrag(Tdm& d, std::int32_t MobileID, TDateTime von, TDateTime bis, TDateTime dauer, double std100);

}
