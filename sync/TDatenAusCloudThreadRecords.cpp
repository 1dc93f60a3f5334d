// The downloads of attendance records and time entries changed on the server. These records are
// also written on the device, so each server row is reconciled with the local row first:
//   - a local row that waits for upload wins and is left alone;
//   - a local row still keyed by its mobile id takes the server's id first;
//   - a local row changed half a second or more after the server's copy is marked for upload;
//   - otherwise the server's row replaces the local one, known to the server (CloudStatus 2).
// A row deleted on the server is deleted locally.
//
// Which local row a server row is goes by the one rule of RecordIdentity: the server's id, or a
// local record not yet numbered with the same MobileID, creation day and creating user. A local
// record of another day or user keeps its id, and the server's row is stored beside it.

#include "DownloadSupport.h"
#include "FailureText.h"
#include "RecordIdentity.h"

#include "Clock.h"
#include "DbError.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteDataset.h"

#include "DbConnection.h"
#include "DbTransaction.h"

#include <exception>
#include <optional>

struct TDatenAusCloudThread::RecordDownload {
    QString stampName;
    QString remoteTable;      // as in the remote-tables list
    QStringList pageLines;    // before the full-sync line
    QString idColumn;
    QString mutdatColumn;
    QString erfdatColumn;
    QString erfuserColumn;
    QString deleteSql;
    QString updateHead;       // the update's text up to its first column, which it names
    QString updateTail;
    QString insertHead;       // names Mandant_ID and the id
    bool (TDatenAusCloudThread::*lokalGeaendert)(const ServerDatensatz&);
    bool (TDatenAusCloudThread::*idAbgleich)(const ServerDatensatz&, TDateTime);
    std::optional<int> (TDatenAusCloudThread::*lokalerSatz)(const ServerDatensatz&);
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
    r.erfuserColumn = QStringLiteral("ZPZ_ERFUSER");
    r.deleteSql = QStringLiteral(" delete from Z_PRAESENZZEIT  where  Mandant_ID = :Mandant_ID and ZPZ_ID = :ZPZ_ID ");
    r.updateHead = QStringLiteral(" Update Z_PRAESENZZEIT  SET     ZPZ_LPE_ID = :ZPZ_LPE_ID , ");
    r.updateTail = QStringLiteral(" Where ZPZ_ID = :ZPZ_ID and  Owner = 0 and Mandant_ID = :Mandant_ID ");
    r.insertHead = QStringLiteral(" INSERT INTO Z_PRAESENZZEIT (     Mandant_ID , ZPZ_ID  , ");
    r.lokalGeaendert = &TDatenAusCloudThread::ZPZ_LokalGeaendert;
    r.idAbgleich = &TDatenAusCloudThread::ZPZ_IDAbgleich;
    r.lokalerSatz = &TDatenAusCloudThread::ZPZ_LokalerSatz;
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
    r.erfuserColumn = QStringLiteral("ZER_ERFUSER");
    r.deleteSql = QStringLiteral(" delete from Z_Erfassung  where  Mandant_ID = :Mandant_ID and ZER_ID = :ZER_ID ");
    r.updateHead = QStringLiteral(" Update  Z_Erfassung Set  ZER_LPE = :ZER_LPE , ");
    r.updateTail = QStringLiteral(" where  ZER_ID = :ZER_ID  and  Owner = 0 and  Mandant_ID = :Mandant_ID ");
    r.insertHead = QStringLiteral(" INSERT or REPLACE into Z_Erfassung (     Mandant_ID , ZER_ID , ");
    r.lokalGeaendert = &TDatenAusCloudThread::ZER_LokalGeaendert;
    r.idAbgleich = &TDatenAusCloudThread::ZER_IDAbgleich;
    r.lokalerSatz = &TDatenAusCloudThread::ZER_LokalerSatz;
    r.mutDatOK = &FZER_MutDatOK;
    r.stampBeforeProgress = false;
    LadeDatensaetze(r);
}

void TDatenAusCloudThread::LadeDatensaetze(const RecordDownload& r)
{
    const bool verbunden = !Terminated() && VerbindeRemoteDB();
    if (!verbunden && !Terminated())
        MerkeSchrittFehler(); // the records did not come: the download is not complete
    if (verbunden) {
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
        d.name = r.stampName;
        d.localTable = r.remoteTable;
        d.pageSql = (r.pageLines + QStringList{FIstFullsync ? QStringLiteral(" And FlagGeloescht = 0 ") : QString(),
                                               QStringLiteral("Order By MUTTimeStamp")})
                        .join(QLatin1Char('\n'));
        d.endRunOnPageFailure = true;
        d.storeRow = [&](const RemoteDataset& row, CloudThread::TMeineFDQuery& local) {
            const int id = DownloadRows::ganzzahl(row.field(r.idColumn));
            const int mobileId = DownloadRows::ganzzahl(row.field(QStringLiteral("MobileID")));
            const ServerDatensatz datensatz{id, mobileId, row.field(r.erfdatColumn).asDateTime(),
                                            FCrypto->Entschluesseln(row.field(r.erfuserColumn).asString())};
            if (row.field(QStringLiteral("FlagGeloescht")).asBoolean()) {
                // Deleted on the server: the local record it is goes too, even with changes
                // waiting, addressed by its own id. A row of another day, device or user that
                // shares the MobileID is another record and stays.
                const std::optional<int> lokal = (this->*r.lokalerSatz)(datensatz);
                if (!lokal)
                    return true;
                try {
                    local.setSql(r.deleteSql);
                    local.paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
                    local.paramByName(r.idColumn).setAsInteger(*lokal);
                    local.execSql();
                } catch (const DbError& e) {
                    if (!DownloadRows::refusesRow(e))
                        throw;
                }
                return true;
            }
            const bool changed = (this->*r.lokalGeaendert)(datensatz);
            const bool exists = (this->*r.idAbgleich)(datensatz, row.field(r.mutdatColumn).asDateTime());
            // Terminated between the tests: they answered without looking, so the row was not
            // handled and must come again; the table's stamp stays before it.
            if (Terminated())
                return false;
            // The device's own row wins (it waits to go up, or is newer): it stays as it is.
            if (changed || !*r.mutDatOK)
                return true;
            local.setSql(exists ? updateSql : insertSql);
            DownloadRows::bind(row, columns, local, *FCrypto);
            local.paramByName(QStringLiteral("MobileID")).setAsInteger(mobileId != 0 ? mobileId : id);
            local.execSql();
            return true;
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
        FailureText::logCaught(QStringLiteral("tryLocal: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}

struct RecordNames {
    const char* table;
    const char* idColumn;
    const char* erfdatColumn;
    const char* erfuserColumn;
    const char* lokalId;       // the local markers of a record by its id
    bool cloudStatusCounts;    // a finished local record not yet sent also counts as changed
    const char* count;
    const char* rekey;
    const char* links;         // the team links of the records, and their column naming a record
    const char* linkId;
    const char* photos;        // the photos naming a record by its id (and MobileID); nullptr: none
    const char* selectMutdat;
    const char* mutdatColumn;
    const char* mark;
};

const RecordNames kZer = {
    "Z_ERFASSUNG",
    "ZER_ID",
    "ZER_ERFDAT",
    "ZER_ERFUSER",
    " select Owner from Z_Erfassung where ZER_ID = :id  and Mandant_ID = ",
    false,
    "select count(*) from  Z_ERFASSUNG  where ZER_ID=:ZER_ID  and Mandant_ID = ",
    " update Z_ERFASSUNG  set zer_id = :ZER_ID  where mobileid = :mobileid  and Mandant_ID = ",
    "Moravel_Team",
    "MVT_ZER_ID",
    " update Moravel_Fotos set PIC_ZER_ID = :neu where Mandant_ID = %1 and PIC_ZER_ID = :alt and MobileID = :mobileid ",
    " select ZER_MutDat from Z_Erfassung Where ZER_ID=:ZER_ID  and Mandant_ID = ",
    "ZER_MutDat",
    " update Z_ERFASSUNG  set Owner = 1  , CloudStatus = 0  , ZER_MutDat = :ZER_MutDat  where ZER_ID = :ZER_ID and Mandant_ID = ",
};

const RecordNames kZpz = {
    "Z_PRAESENZZEIT",
    "ZPZ_ID",
    "ZPZ_ERFDAT",
    "ZPZ_ERFUSER",
    " select Owner, CloudStatus from Z_PRaesenzzeit where ZPZ_ID = :id  and Mandant_ID = ",
    true,
    "select count(*) from  Z_PRAESENZZEIT  where ZPZ_ID=:ZPZ_ID and Mandant_ID = ",
    " update Z_PRAESENZZEIT  set ZPZ_ID = :ZPZ_ID  where mobileid = :mobileid  and Mandant_ID = ",
    "Moravel_TeamZPZ",
    "MVT_ZPZ_ID",
    nullptr,
    " select ZPZ_MutDat from Z_PRAESENZZEIT Where ZPZ_ID=:ZPZ_ID  and Mandant_ID = ",
    "ZPZ_MutDat",
    " update Z_PRAESENZZEIT  set Owner = 1  , CloudStatus = 0 , ZPZ_MutDat = :ZPZ_MutDat  where ZPZ_ID = :ZPZ_ID and Mandant_ID = ",
};

using NewQuery = std::function<std::unique_ptr<CloudThread::TMeineFDQuery>()>;

// The id of the local record the server row is, by the rule of RecordIdentity; the row that
// already has the server's id before one that still waits for it. Nothing when there is none.
// Not guarded.
std::optional<int> lokalerSatz(const RecordNames& n, int tenant, const TDatenAusCloudThread::ServerDatensatz& r,
                               const NewQuery& newQuery)
{
    auto q = newQuery();
    const QString id = QLatin1String(n.idColumn);
    q->setSql(QStringLiteral("select ") + id + QStringLiteral(" from ") + QLatin1String(n.table) + QStringLiteral(" where Mandant_ID = ")
              + QString::number(tenant) + RecordIdentity::lokal(n.idColumn, n.erfdatColumn, n.erfuserColumn)
              + QStringLiteral(" order by ") + id + QStringLiteral(" = :ServerID desc limit 1 "));
    RecordIdentity::bindeLokal(*q, r);
    q->open();
    if (q->eof())
        return std::nullopt;
    return q->field(0).asInteger();
}

bool lokalGeaendert(const RecordNames& n, int tenant, const TDatenAusCloudThread::ServerDatensatz& r, const NewQuery& newQuery)
{
    bool changed = false;
    tryLocal([&] {
        const std::optional<int> lokal = lokalerSatz(n, tenant, r, newQuery);
        if (!lokal)
            return;
        auto q = newQuery();
        q->setSql(QString::fromLatin1(n.lokalId) + QString::number(tenant));
        q->paramByName(QStringLiteral("id")).setAsInteger(*lokal);
        q->open();
        if (!q->eof())
            changed = q->fieldByName(QStringLiteral("Owner")).asInteger() > 0
                || (n.cloudStatusCounts && q->fieldByName(QStringLiteral("CloudStatus")).asInteger() == 0);
    });
    return changed;
}

}

std::optional<int> TDatenAusCloudThread::ZER_LokalerSatz(const ServerDatensatz& r)
{
    std::optional<int> lokal;
    tryLocal([&] { lokal = lokalerSatz(kZer, FmandantID, r, [this] { return NeueLokaleQuery(); }); });
    return lokal;
}

std::optional<int> TDatenAusCloudThread::ZPZ_LokalerSatz(const ServerDatensatz& r)
{
    std::optional<int> lokal;
    tryLocal([&] { lokal = lokalerSatz(kZpz, FmandantID, r, [this] { return NeueLokaleQuery(); }); });
    return lokal;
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

// The record not yet numbered takes the server's id, and its team links and photos with it, in
// one transaction: a link or photo that kept the old id would name no record (or, later, another
// one). Only the links that name this record: a link of another user's group may carry the same
// local id. The photos name the record by its own local id (photos are made on this device only),
// never by MobileID alone, which another day's record shares.
void neuNummerieren(const RecordNames& n, int tenant, int alteId, const TDatenAusCloudThread::ServerDatensatz& r, DbConnection& con,
                    const NewQuery& newQuery)
{
    const int serverId = r.id;
    const int mobileId = r.mobileId;
    const QString tenantText = QString::number(tenant);
    const QString id = QString::fromLatin1(n.idColumn);
    auto q = newQuery();
    q->setSql(QStringLiteral(" select 1 ")); // takes the file, so the transaction can follow
    q->open();
    q->close();
    DbTransaction tx(con);
    q->setSql(QString::fromLatin1(n.rekey) + tenantText + QStringLiteral(" and ") + id + QStringLiteral(" = :alt "));
    q->paramByName(id).setAsInteger(serverId);
    q->paramByName(QStringLiteral("mobileid")).setAsInteger(mobileId);
    q->paramByName(QStringLiteral("alt")).setAsInteger(alteId);
    q->execSql();
    q->clearParams();
    const QString linkId = QString::fromLatin1(n.linkId);
    const QString links = QString::fromLatin1(n.links);
    q->setSql(QStringLiteral(" update ") + links + QStringLiteral(" set ") + linkId + QStringLiteral(" = :neu where rowid in (select l.rowid from ")
              + links + QStringLiteral(" l where l.Mandant_ID = ") + tenantText + QStringLiteral(" and l.") + linkId
              + QStringLiteral(" = :alt and l.MVT_MobileID = :mobileid and ")
              + RecordIdentity::linkNenntUngenummerten({n.links, n.linkId, n.table, n.idColumn, n.erfdatColumn, n.erfuserColumn},
                                                       QStringLiteral(":ErfTag"), QStringLiteral(":ErfUser"))
              + QStringLiteral(") "));
    q->paramByName(QStringLiteral("neu")).setAsInteger(serverId);
    q->paramByName(QStringLiteral("alt")).setAsInteger(alteId);
    q->paramByName(QStringLiteral("mobileid")).setAsInteger(mobileId);
    q->paramByName(QStringLiteral("ErfTag")).setAsDateTime(r.erfdat.dateOnly());
    q->paramByName(QStringLiteral("ErfUser")).setAsString(r.erfuser);
    q->execSql();
    if (n.photos) {
        q->clearParams();
        q->setSql(QString::fromLatin1(n.photos).arg(tenantText));
        q->paramByName(QStringLiteral("neu")).setAsInteger(serverId);
        q->paramByName(QStringLiteral("alt")).setAsInteger(alteId);
        q->paramByName(QStringLiteral("mobileid")).setAsLargeInt(mobileId);
        q->execSql();
    }
    tx.commit();
}

// The shared comparison of both record kinds; idNeu and mutDatOK are the thread's fields.
bool idAbgleich(const RecordNames& n, int tenant, const TDatenAusCloudThread::ServerDatensatz& r, TDateTime serverMutDat,
                bool& idNeu, bool& mutDatOK, DbConnection& con, const NewQuery& newQuery)
{
    const int serverId = r.id;
    const QString tenantText = QString::number(tenant);
    const QString id = QString::fromLatin1(n.idColumn);
    bool exists = false;
    try {
        const std::optional<int> lokal = lokalerSatz(n, tenant, r, newQuery);
        if (!lokal) {
            // Not this device's record. A local record of another day or user that carries the
            // id the server has not numbered yet stays as it is; the server's row comes again
            // with its own id.
            auto q = newQuery();
            q->setSql(QString::fromLatin1(n.count) + tenantText);
            q->paramByName(id).setAsInteger(serverId);
            q->open();
            mutDatOK = q->eof() || q->field(0).asInteger() == 0;
            return false;
        }
        if (*lokal != serverId && serverId <= 0) {
            // Ours, but the server gave it no id of its own yet: it stays until it has one.
            mutDatOK = false;
            return false;
        }
        exists = true;
        if (*lokal != serverId) {
            tryLocal([&] { neuNummerieren(n, tenant, *lokal, r, con, newQuery); });
            idNeu = true;
        }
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
    } catch (const DbError& e) {
        if (!DownloadRows::refusesRow(e))
            throw;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("idAbgleich: fehlgeschlagen, es bleibt beim bisherigen Stand"));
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
    return idAbgleich(kZer, FmandantID, r, serverMutDat, FZER_IDneu, FZER_MutDatOK, *Fcon_sqlite,
                      [this] { return NeueLokaleQuery(); });
}

bool TDatenAusCloudThread::ZPZ_IDAbgleich(const ServerDatensatz& r, TDateTime serverMutDat)
{
    FZPZ_IDneu = false;
    FZPZ_MutDatOK = true;
    if (Terminated())
        return false;
    return idAbgleich(kZpz, FmandantID, r, serverMutDat, FZPZ_IDneu, FZPZ_MutDatOK, *Fcon_sqlite,
                      [this] { return NeueLokaleQuery(); });
}
