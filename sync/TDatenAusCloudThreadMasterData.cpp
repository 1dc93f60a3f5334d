// The downloads of the tenant's master data, materials and prices: rows changed on the server since
// each table's own stamp, deciphered and stored by insert-or-replace on their keys, so a row that
// comes twice is stored once. The columns and their kinds come from the remote-tables list.

#include "DownloadSupport.h"

#include "DbError.h"
#include "PasswordProtection.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteDataset.h"

#include <exception>

namespace {


struct MasterTable {
    const char* code;       // type code in the change view
    const char* name;       // stamp name and remote table
    const char* localTable;
};

// In the order of the download.
const MasterTable kMasterTables[] = {
    {"A_A", "A_Adressen", "A_ADRESSEN"},
    {"A_P", "A_Personal", "A_PERSONAL"},
    {"U_G", "Moravel_Gruppen", "Moravel_Gruppen"},
    {"U_K", "Moravel_GruppenKA", "Moravel_GruppenKA"},
    {"U_S", "Moravel_GruppenKS", "Moravel_GruppenKS"},
    {"U_T", "Moravel_GruppenTeam", "Moravel_GruppenTeam"},
    {"U_U", "Moravel_User", "Moravel_User"},
    {"P_P", "P_PROJEKT", "P_PROJEKT"},
    {"P_1", "P_PROJEKTPHASEN", "P_PROJEKTPHASEN"},
    {"P_2", "P_PROJEKTPHASEN_DETAIL", "P_PROJEKTPHASEN_DETAIL"},
    {"R_A", "R_KAUFTRAG", "R_KAUFTRAG"},
    {"R_W", "R_KWERKAUFTRAG", "R_KWERKAUFTRAG"},
    {"Z_KA", "Z_KOSTENART", "Z_KOSTENART"},
    {"Z_KS", "Z_KOSTENSTELLE", "Z_KOSTENSTELLE"},
    {"MVF", "Moravel_Filter", "Moravel_Filter"},
    {"ZPT", "Moravel_TeamZPZ", "Moravel_TeamZPZ"},
    {"ZET", "Moravel_Team", "Moravel_Team"},
};

bool isTeamLink(const QString& name)
{
    return name == QLatin1String("Moravel_Team") || name == QLatin1String("Moravel_TeamZPZ");
}

QString fullSyncSuffix(bool fullSync)
{
    return fullSync ? QStringLiteral(" And FlagGeloescht = 0 ") : QString();
}

// How one table's rows are stored locally.
struct RowStore {
    std::vector<const RemoteColumnDef*> columns;
    QString sql;
};

RowStore masterRowStore(const RemoteTableDef& remote, const QString& localTable)
{
    RowStore s;
    s.columns = DownloadRows::storedColumns(remote);
    // Team links that the server delivers are in step with it: their local Owner is 0. The device
    // writes them too: a link changed here and not yet sent (a group saved again, its old links
    // ended) is not replaced by the server's older word; it goes up, and comes down after that.
    if (isTeamLink(remote.name))
        s.sql = DownloadRows::insertUnlessWaitingSql(localTable, s.columns, {{QStringLiteral("Owner"), QStringLiteral("0")}});
    else
        s.sql = DownloadRows::insertSql(QStringLiteral(" INSERT OR REPLACE INTO ") + localTable + QStringLiteral(" ( "), s.columns);
    return s;
}

}

void TDatenAusCloudThread::LadeStammdaten()
{
    if (Terminated())
        return;
    const QString suffix = fullSyncSuffix(FIstFullsync);
    if (FbIstNeustart)
        FStartVonTimeStamp = CloudThread::StartDerZeit; // every kind that has rows at all is considered
    // What does not come (no server, a failed statement) leaves the download incomplete: noted,
    // so its marks and stamps wait for the run that completes it.
    if (!VerbindeRemoteDB()) {
        MerkeSchrittFehler();
        return;
    }
    auto remote = NeuesRemoteDataset();

    QStringList kinds; // each as a whole entry, so one kind's code inside another's ("P_1" in "P_10") is no match
    if (!Terminated()) {
        try {
            remote->setSql(QStringLiteral(" SELECT        typ  FROM            Moravel_union_AlleMutTimeStamp  WHERE        (Mandant_ID = :Mandant_ID ) AND (MUTTimeStamp > :MUTTimeStamp)  GROUP BY typ "));
            remote->setInt(QStringLiteral("Mandant_ID"), FmandantID);
            remote->setDateTime(QStringLiteral("MUTTimeStamp"), FStartVonTimeStamp);
            remote->open();
            for (; !remote->eof(); remote->next())
                kinds << remote->field(QStringLiteral("typ")).asString().trimmed();
        } catch (const std::exception& e) {
            // Only the kinds read so far count, in a download that did not come whole: it waits as
            // failed and asks again, so the kinds not read are not missed until their tables change
            // once more.
            MerkeSchrittFehler(DbError::logText(e));
        }
        remote->close();
    }

    const PasswordProtection protection = PasswordProtection::forCurrentUser();
    for (const MasterTable& t : kMasterTables) {
        const QString name = QString::fromLatin1(t.name);
        const RemoteTableDef* def = findRemoteTable(name);
        // A table whose refused row is due again comes too, from its own stamp, which stayed
        // before that row.
        if (def && !Terminated() && (kinds.contains(QString::fromLatin1(t.code)) || DownloadZeilenFaellig(name))) {
            const RowStore store = masterRowStore(*def, QString::fromLatin1(t.localTable));
            // The passwords among the master data are kept protected at rest, as the login keeps
            // them: a user row without a key is not stored rather than stored in clear; a person,
            // whose password no operation of the device reads, is stored without it.
            const bool users = name == QLatin1String("Moravel_User");
            const bool persons = name == QLatin1String("A_Personal");
            TableDownload d;
            d.name = name;
            d.localTable = QString::fromLatin1(t.localTable);
            d.pageSql = QStringLiteral(" select top(2000) * from ") + name
                + (name == QLatin1String("A_Adressen")
                       ? QStringLiteral(" where Mandant_ID = :Mandant_ID  AND (MUTTimeStamp > :MUTTimeStamp) ")
                       : QStringLiteral(" where Mandant_ID = :Mandant_ID and (MUTTimeStamp > :MUTTimeStamp) "))
                + suffix + QStringLiteral(" Order by MUTTimeStamp ");
            // The addresses come first and everything refers to them, and the users decide who may
            // work: a page of theirs that fails ends the download, so the next run repeats them
            // from their stamp; other tables go on without the page.
            d.endRunOnPageFailure = name == QLatin1String("A_Adressen") || users;
            const bool links = isTeamLink(name);
            const QString linkId = name == QLatin1String("Moravel_Team") ? QStringLiteral("MVT_ZER_ID") : QStringLiteral("MVT_ZPZ_ID");
            d.storeRow = [&](const RemoteDataset& row, CloudThread::TMeineFDQuery& local) {
                local.setSql(store.sql);
                DownloadRows::bind(row, store.columns, local, *FCrypto);
                // The link of a record the server keeps no MobileID of (0, a record made there, which
                // the device knows by its id) is that record's link of the group, as the device wrote
                // it: 0 alone would make every such record's link of the group one row.
                if (links && DownloadRows::ganzzahl(row.field(QStringLiteral("MVT_MobileID"))) == 0)
                    local.paramByName(QStringLiteral("MVT_MobileID")).setAsInteger(DownloadRows::ganzzahl(row.field(linkId)));
                if (users || persons) {
                    const QString column = users ? QStringLiteral("USR_UserPW") : QStringLiteral("LPE_Kennwort");
                    const auto protectedPw = protection.protect(FCrypto->Entschluesseln(row.field(column).asString()));
                    if (!protectedPw && users)
                        DownloadRows::verweigere(QStringLiteral("das Kennwort des Benutzers lässt sich auf dem Gerät nicht geschützt ablegen"));
                    local.paramByName(column).setAsString(protectedPw.value_or(QString()));
                }
                local.execSql();
                return true;
            };
            const TDateTime stamp = LadeSeiten(*remote, d, GibTabellenZeitstempel(name));
            SchreibeTabellenZeitstempel(name, stamp);
            MeldeFortschritt(false);
            if (name == QLatin1String("Moravel_GruppenTeam") && !Terminated()) {
                FAktuellerSyncStatus = TSyncStatus::SyncTeamAenderung;
                SendThreadStatus();
                Schlafe(500);
            }
        }
        SchreibeNeustartNachZaehler(name);
    }
}

// Materials and prices do not consult the change view: whenever the run downloads at all, both ask
// for the rows after their own stamps.
void TDatenAusCloudThread::LadeMaterial()
{
    LadeMaterialTabelle(QStringLiteral("M_Material"),
                        QStringLiteral(" INSERT OR REPLACE INTO M_Material     (  Mandant_ID,  MAT_ID,  MAT_SP , "),
                        QStringLiteral(" select top(2000) * from M_Material  where Mandant_ID = :Mandant_ID and (MUTTimeStamp > :MUTTimeStamp) "));
}

void TDatenAusCloudThread::LadeMaterialpreise()
{
    LadeMaterialTabelle(QStringLiteral("M_MaterialPreise"),
                        QStringLiteral(" INSERT OR REPLACE INTO M_Materialpreise     (  Mandant_ID,  MAT_ID,  MAT_AktiveWaehrung , "),
                        QStringLiteral(" select top(2000) * from M_MaterialPreise  where Mandant_ID = :Mandant_ID and (MUTTimeStamp > :MUTTimeStamp) "));
}

void TDatenAusCloudThread::LadeMaterialTabelle(const QString& name, const QString& insertHead, const QString& pageSql)
{
    if (Terminated())
        return;
    if (!VerbindeRemoteDB())
        MerkeSchrittFehler();
    else {
        const RemoteTableDef* def = findRemoteTable(name);
        RowStore store;
        store.columns = DownloadRows::storedColumns(*def);
        store.sql = DownloadRows::insertSql(insertHead, store.columns, 3);
        auto remote = NeuesRemoteDataset();
        TableDownload d;
        d.name = name;
        d.localTable = name;
        d.pageSql = pageSql + fullSyncSuffix(FIstFullsync) + QStringLiteral(" Order by MUTTimeStamp ");
        d.endRunOnPageFailure = true;
        d.storeRow = [&](const RemoteDataset& row, CloudThread::TMeineFDQuery& local) {
            local.setSql(store.sql);
            DownloadRows::bind(row, store.columns, local, *FCrypto);
            local.execSql();
            return true;
        };
        const TDateTime stamp = LadeSeiten(*remote, d, GibTabellenZeitstempel(name));
        SchreibeTabellenZeitstempel(name, stamp);
        MeldeFortschritt(false);
    }
    SchreibeNeustartNachZaehler(name);
}
