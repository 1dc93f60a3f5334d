// The downloads of attendance records and time entries changed on the server. These records are
// also written on the device, so each server row is reconciled with the local row first:
//   - a local row that waits for upload wins and is left alone;
//   - a local row still keyed by its mobile id takes the server's id first;
//   - a local row changed half a second or more after the server's copy is marked for upload;
//   - otherwise the server's row replaces the local one, known to the server (CloudStatus 2).
// A row deleted on the server is deleted locally.
//
// MobileID repeats from day to day and from device to device, so a local row counts as the server
// row's record only where it has the server's id, or still carries the mobile id as its own id and
// was made on the same day by the same person. A local record of another day or person keeps its
// id, and the server's row is stored beside it.

#include "DownloadSupport.h"

#include "Clock.h"
#include "DbError.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteDataset.h"

#include <exception>

struct TDatenAusCloudThread::RecordDownload {
    QString stampName;
    QString remoteTable;      // as in the remote-tables list
    QStringList pageLines;    // before the full-sync line
    QString idColumn;
    QString mutdatColumn;
    QString erfdatColumn;
    QString lpeColumn;
    QString deleteSql;
    QString updateHead;       // the update's text up to its first column, which it names
    QString updateTail;
    QString insertHead;       // names Mandant_ID and the id
    bool (TDatenAusCloudThread::*lokalGeaendert)(const ServerDatensatz&);
    bool (TDatenAusCloudThread::*idAbgleich)(const ServerDatensatz&, TDateTime);
    const bool* mutDatOK;     // the field the reconciliation sets
    bool stampBeforeProgress; // attendance stores its stamp first, time entries report first
};

void TDatenAusCloudThread::LadePraesenzzeiten()
{
    RecordDownload r;
    r.stampName = QStringLiteral("Z_PRAESENZZEIT");
    r.remoteTable = QStringLiteral("Z_PRAESENZZEIT");
    r.pageLines = {QStringLiteral("select top(2000) * from Z_PRAESENZZEIT"),
                   QStringLiteral("where Owner = 0  and Mandant_ID = :Mandant_ID  "),
                   QStringLiteral("and (MUTTimeStamp > :MUTTimeStamp) ")};
    r.idColumn = QStringLiteral("ZPZ_ID");
    r.mutdatColumn = QStringLiteral("ZPZ_MUTDAT");
    r.erfdatColumn = QStringLiteral("ZPZ_ERFDAT");
    r.lpeColumn = QStringLiteral("ZPZ_LPE_ID");
    r.deleteSql = QStringLiteral(" delete from Z_PRAESENZZEIT  where  Mandant_ID = :Mandant_ID and ZPZ_ID = :ZPZ_ID ");
    r.updateHead = QStringLiteral(" Update Z_PRAESENZZEIT  SET     ZPZ_LPE_ID = :ZPZ_LPE_ID , ");
    r.updateTail = QStringLiteral(" Where ZPZ_ID = :ZPZ_ID and  Owner = 0 and Mandant_ID = :Mandant_ID ");
    r.insertHead = QStringLiteral(" INSERT INTO Z_PRAESENZZEIT (     Mandant_ID , ZPZ_ID  , ");
    r.lokalGeaendert = &TDatenAusCloudThread::ZPZ_LokalGeaendert;
    r.idAbgleich = &TDatenAusCloudThread::ZPZ_IDAbgleich;
    r.mutDatOK = &FZPZ_MutDatOK;
    r.stampBeforeProgress = true;
    LadeDatensaetze(r);
}

void TDatenAusCloudThread::LadeZeiten()
{
    RecordDownload r;
    r.stampName = QStringLiteral("Z_Erfassung");
    r.remoteTable = QStringLiteral("Z_Erfassung");
    r.pageLines = {QStringLiteral("select top (2000) * from Z_Erfassung"),
                   QStringLiteral("where  Owner = 0  and Mandant_ID = :Mandant_ID"),
                   QStringLiteral("and (MUTTimeStamp > :MUTTimeStamp) ")};
    r.idColumn = QStringLiteral("ZER_ID");
    r.mutdatColumn = QStringLiteral("ZER_MUTDAT");
    r.erfdatColumn = QStringLiteral("ZER_ERFDAT");
    r.lpeColumn = QStringLiteral("ZER_LPE");
    r.deleteSql = QStringLiteral(" delete from Z_Erfassung  where  Mandant_ID = :Mandant_ID and ZER_ID = :ZER_ID ");
    r.updateHead = QStringLiteral(" Update  Z_Erfassung Set  ZER_LPE = :ZER_LPE , ");
    r.updateTail = QStringLiteral(" where  ZER_ID = :ZER_ID  and  Owner = 0 and  Mandant_ID = :Mandant_ID ");
    r.insertHead = QStringLiteral(" INSERT or REPLACE into Z_Erfassung (     Mandant_ID , ZER_ID , ");
    r.lokalGeaendert = &TDatenAusCloudThread::ZER_LokalGeaendert;
    r.idAbgleich = &TDatenAusCloudThread::ZER_IDAbgleich;
    r.mutDatOK = &FZER_MutDatOK;
    r.stampBeforeProgress = false;
    LadeDatensaetze(r);
}

void TDatenAusCloudThread::LadeDatensaetze(const RecordDownload& r)
{
    if (!Terminated() && VerbindeRemoteDB()) {
        const RemoteTableDef* def = findRemoteTable(r.remoteTable);
        const std::vector<const RemoteColumnDef*> columns = DownloadRows::storedColumns(*def);
        // Update: every column but the tenant and the id, which address the row; the head names
        // the first of them already.
        QStringList sets;
        for (size_t i = 3; i < columns.size(); ++i)
            sets << columns[i]->local() + QStringLiteral(" = :") + columns[i]->local();
        const QString updateSql = r.updateHead + sets.join(QStringLiteral(" , ")) + QStringLiteral(" , CloudStatus = 2 ")
            + r.updateTail;
        const QString insertSql =
            DownloadRows::insertSql(r.insertHead, columns, 2, {{QStringLiteral("CloudStatus"), QStringLiteral("2")}});

        auto remote = NeuesRemoteDataset();
        TableDownload d;
        d.pageSql = (r.pageLines + QStringList{FIstFullsync ? QStringLiteral(" And FlagGeloescht = 0 ") : QString(),
                                               QStringLiteral("Order By MUTTimeStamp")})
                        .join(QLatin1Char('\n'));
        d.endRunOnPageFailure = true;
        d.storeRow = [&](const RemoteDataset& row, CloudThread::TMeineFDQuery& local) {
            const int id = DownloadRows::ganzzahl(row.field(r.idColumn));
            if (row.field(QStringLiteral("FlagGeloescht")).asBoolean()) {
                // Deleted on the server: gone here too, even with changes waiting.
                try {
                    local.setSql(r.deleteSql);
                    local.paramByName(QStringLiteral("Mandant_ID")).setAsInteger(DownloadRows::ganzzahl(row.field(QStringLiteral("Mandant_ID"))));
                    local.paramByName(r.idColumn).setAsInteger(id);
                    local.execSql();
                } catch (const DbError& e) {
                    if (!DownloadRows::refusesRow(e))
                        throw;
                }
                return;
            }
            const int mobileId = DownloadRows::ganzzahl(row.field(QStringLiteral("MobileID")));
            const ServerDatensatz datensatz{id, mobileId, row.field(r.erfdatColumn).asDateTime(),
                                            DownloadRows::ganzzahl(row.field(r.lpeColumn))};
            const bool changed = (this->*r.lokalGeaendert)(datensatz);
            const bool exists = (this->*r.idAbgleich)(datensatz, row.field(r.mutdatColumn).asDateTime());
            // Terminated between the tests: they answered without looking, so nothing is stored.
            if (changed || !*r.mutDatOK || Terminated())
                return;
            local.setSql(exists ? updateSql : insertSql);
            DownloadRows::bind(row, columns, local, *FCrypto);
            local.paramByName(QStringLiteral("MobileID")).setAsInteger(mobileId != 0 ? mobileId : id);
            local.execSql();
        };
        const TDateTime stamp = LadeSeiten(*remote, d, GibTabellenZeitstempel(r.stampName));
        if (r.stampBeforeProgress) {
            SchreibeTabellenZeitstempel(r.stampName, stamp);
            MeldeFortschritt(false);
        } else {
            MeldeFortschritt(false);
            SchreibeTabellenZeitstempel(r.stampName, stamp);
        }
    }
    SchreibeNeustartNachZaehler(r.stampName);
}

// ---- reconciliation ----

namespace {

// The tests below read one local row; a store that cannot work lets its error through (the run
// ends), a statement the store refuses counts as "not found".
template <class F>
void tryLocal(F&& f)
{
    try {
        f();
    } catch (const DbError& e) {
        if (!DownloadRows::refusesRow(e))
            throw;
    } catch (const std::exception&) {
    }
}

struct RecordNames {
    const char* idColumn;
    const char* erfdatColumn;
    const char* lpeColumn;
    const char* lokalMobile;   // look-up of the local markers by mobile id
    const char* lokalId;       // and by server id
    bool cloudStatusCounts;    // a finished local record not yet sent also counts as changed
    const char* count;
    const char* rekey;
    const char* selectMutdat;
    const char* mutdatColumn;
    const char* mark;
};

const RecordNames kZer = {
    "ZER_ID",
    "ZER_ERFDAT",
    "ZER_LPE",
    " select Owner from Z_Erfassung where mobileID = :id and Mandant_ID = ",
    " select Owner from Z_Erfassung where ZER_ID = :id  and Mandant_ID = ",
    false,
    "select count(*) from  Z_ERFASSUNG  where ZER_ID=:ZER_ID  and Mandant_ID = ",
    " update Z_ERFASSUNG  set zer_id = :ZER_ID  where mobileid = :mobileid  and Mandant_ID = ",
    " select ZER_MutDat from Z_Erfassung Where ZER_ID=:ZER_ID  and Mandant_ID = ",
    "ZER_MutDat",
    " update Z_ERFASSUNG  set Owner = 1  , CloudStatus = 0  , ZER_MutDat = :ZER_MutDat  where ZER_ID = :ZER_ID and Mandant_ID = ",
};

const RecordNames kZpz = {
    "ZPZ_ID",
    "ZPZ_ERFDAT",
    "ZPZ_LPE_ID",
    " select Owner, CloudStatus from Z_PRaesenzzeit where mobileID = :id  and Mandant_ID = ",
    " select Owner, CloudStatus from Z_PRaesenzzeit where ZPZ_ID = :id  and Mandant_ID = ",
    true,
    "select count(*) from  Z_PRAESENZZEIT  where ZPZ_ID=:ZPZ_ID and Mandant_ID = ",
    " update Z_PRAESENZZEIT  set ZPZ_ID = :ZPZ_ID  where mobileid = :mobileid  and Mandant_ID = ",
    " select ZPZ_MutDat from Z_PRAESENZZEIT Where ZPZ_ID=:ZPZ_ID  and Mandant_ID = ",
    "ZPZ_MutDat",
    " update Z_PRAESENZZEIT  set Owner = 1  , CloudStatus = 0 , ZPZ_MutDat = :ZPZ_MutDat  where ZPZ_ID = :ZPZ_ID and Mandant_ID = ",
};

// The condition that a local row is the server row's record: made on the same day by the same
// person (the upload finds the server's row by mobile id and day the same way).
QString selberDatensatz(const RecordNames& n)
{
    return QStringLiteral(" and %1 >= :ErfTag and %1 < :ErfTagEnde and %2 = :Lpe ")
        .arg(QLatin1String(n.erfdatColumn), QLatin1String(n.lpeColumn));
}

void bindeSelberDatensatz(DbQuery& q, const TDatenAusCloudThread::ServerDatensatz& r)
{
    const TDateTime tag = r.erfdat.dateOnly();
    q.paramByName(QStringLiteral("ErfTag")).setAsDateTime(tag);
    q.paramByName(QStringLiteral("ErfTagEnde")).setAsDateTime(tag.addDays(1));
    q.paramByName(QStringLiteral("Lpe")).setAsInteger(r.lpe);
}

bool lokalGeaendert(const RecordNames& n, int tenant, const TDatenAusCloudThread::ServerDatensatz& r,
                    const std::function<std::unique_ptr<CloudThread::TMeineFDQuery>()>& newQuery)
{
    bool changed = false;
    tryLocal([&] {
        auto q = newQuery();
        const QString tenantText = QString::number(tenant);
        if (r.mobileId != 0) {
            // Only the row of this record: the one with the server's (positive, unique) id, or
            // else one of the same day and person that still has the mobile id as its id.
            const QString idColumn = QLatin1String(n.idColumn);
            q->setSql(QString::fromLatin1(n.lokalMobile) + tenantText + QStringLiteral(" and ((") + idColumn
                      + QStringLiteral(" = :serverid and :serverid > 0) or (") + idColumn + QStringLiteral(" in (:id, :serverid) ")
                      + selberDatensatz(n) + QStringLiteral(")) order by ") + idColumn
                      + QStringLiteral(" = :serverid desc limit 1 "));
            q->paramByName(QStringLiteral("id")).setAsInteger(r.mobileId);
            q->paramByName(QStringLiteral("serverid")).setAsInteger(r.serverId);
            bindeSelberDatensatz(*q, r);
        } else {
            q->setSql(QString::fromLatin1(n.lokalId) + tenantText);
            q->paramByName(QStringLiteral("id")).setAsInteger(r.serverId);
        }
        q->open();
        if (!q->eof())
            changed = q->fieldByName(QStringLiteral("Owner")).asInteger() > 0
                || (n.cloudStatusCounts && q->fieldByName(QStringLiteral("CloudStatus")).asInteger() == 0);
    });
    return changed;
}

}

bool TDatenAusCloudThread::ZER_LokalGeaendert(const ServerDatensatz& r)
{
    if (Terminated())
        return false;
    return lokalGeaendert(kZer, FmandantID, r, [this] { return NeueLokaleQuery(); });
}

bool TDatenAusCloudThread::ZPZ_LokalGeaendert(const ServerDatensatz& r)
{
    if (Terminated())
        return false;
    return lokalGeaendert(kZpz, FmandantID, r, [this] { return NeueLokaleQuery(); });
}

namespace {

// The shared comparison of both record kinds; idNeu and mutDatOK are the thread's fields.
bool idAbgleich(const RecordNames& n, int tenant, const TDatenAusCloudThread::ServerDatensatz& r, TDateTime serverMutDat,
                bool& idNeu, bool& mutDatOK, const std::function<std::unique_ptr<CloudThread::TMeineFDQuery>()>& newQuery)
{
    const int serverId = r.serverId;
    const int mobileId = r.mobileId;
    const QString tenantText = QString::number(tenant);
    const QString id = QString::fromLatin1(n.idColumn);
    bool exists = false;
    try {
        auto count = [&](int value, bool selber) {
            auto q = newQuery();
            q->setSql(QString::fromLatin1(n.count) + tenantText + (selber ? selberDatensatz(n) : QString()));
            q->paramByName(id).setAsInteger(value);
            if (selber)
                bindeSelberDatensatz(*q, r);
            q->open();
            return !q->eof() && q->field(0).asInteger() > 0;
        };
        exists = count(serverId, false);
        if (exists && serverId <= 0 && !count(serverId, true)) {
            // The server has not numbered the row yet, and the local row of that id is another
            // day's or person's record: it stays as it is, and the server's comes again with its
            // own id.
            mutDatOK = false;
            return false;
        }
        // A local record that still carries its mobile id as its id takes the server's id when it
        // is the server row's record. It is addressed by that id of its own: the mobile id alone
        // may name other days' records too.
        if (!exists && mobileId != 0 && mobileId != serverId && count(mobileId, true)) {
            tryLocal([&] {
                auto q = newQuery();
                q->setSql(QString::fromLatin1(n.rekey) + tenantText + QStringLiteral(" and ") + id + QStringLiteral(" = :mobileid "));
                q->paramByName(id).setAsInteger(serverId);
                q->paramByName(QStringLiteral("mobileid")).setAsInteger(mobileId);
                q->execSql();
            });
            idNeu = true;
            exists = true;
        }
        if (exists) {
            TDateTime local;
            bool haveLocal = false;
            {
                auto q = newQuery();
                q->setSql(QString::fromLatin1(n.selectMutdat) + tenantText);
                q->paramByName(id).setAsInteger(serverId);
                q->open();
                if (!q->eof() && !q->field(0).isNull()) {
                    local = q->field(0).asDateTime();
                    haveLocal = true;
                }
            }
            const std::int64_t ahead = local.toMSecs() - serverMutDat.toMSecs();
            if (haveLocal && ahead >= TDatenAusCloudThread::AenderungsToleranzMs) {
                // Changed here after the server's copy: kept, and sent with the next upload.
                mutDatOK = false;
                tryLocal([&] {
                    auto q = newQuery();
                    q->setSql(QString::fromLatin1(n.mark) + tenantText);
                    q->paramByName(QLatin1String(n.mutdatColumn)).setAsDateTime(Clock::now());
                    q->paramByName(id).setAsInteger(serverId);
                    q->execSql();
                });
            }
        }
    } catch (const DbError& e) {
        if (!DownloadRows::refusesRow(e))
            throw;
    } catch (const std::exception&) {
        // The comparison ends with the values reached so far.
    }
    return exists;
}

}

bool TDatenAusCloudThread::ZER_IDAbgleich(const ServerDatensatz& r, TDateTime serverMutDat)
{
    FZER_IDneu = false;
    FZER_MutDatOK = true;
    if (Terminated())
        return false;
    return idAbgleich(kZer, FmandantID, r, serverMutDat, FZER_IDneu, FZER_MutDatOK,
                      [this] { return NeueLokaleQuery(); });
}

bool TDatenAusCloudThread::ZPZ_IDAbgleich(const ServerDatensatz& r, TDateTime serverMutDat)
{
    FZPZ_IDneu = false;
    FZPZ_MutDatOK = true;
    if (Terminated())
        return false;
    return idAbgleich(kZpz, FmandantID, r, serverMutDat, FZPZ_IDneu, FZPZ_MutDatOK,
                      [this] { return NeueLokaleQuery(); });
}
