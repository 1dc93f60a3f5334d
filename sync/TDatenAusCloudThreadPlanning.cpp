// The planning step of a run: jobs are exchanged row by row (downloaded by change stamp, uploaded
// while marked), teams and members are the device's full list, sent with a new planning version
// and enforced on the server, and the team permissions are a copy of the server's.
//
// Key lists are never sent as SQL text nor as a list: where a list decides what is deleted, the
// side that deletes reads the other side's keys and deletes row by row by bound key. So every
// statement text is fixed (and in the catalogue), and a list of any length costs one read.

#include "DownloadSupport.h"
#include "FailureText.h"
#include "SyncStatements.h"

#include "DbError.h"
#include "DbTransaction.h"
#include "Guid.h"
#include "PlanningTypes.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteDataset.h"
#include "platform/remote/RemoteError.h"

#include <QSet>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

using CloudThread::Row;

// Opens every list of keys that the device builds, so that none is empty; no team carries it.
const QString PlatzhalterGUID = QStringLiteral("{E59D8816-B0DC-4E6B-8D6C-5D2464A8233E}");

QString mitgliedSchluessel(const QString& teamGuid, int lpe)
{
    return Guid::normalize(teamGuid) + QLatin1Char('-') + QString::number(lpe);
}

const DbField& spalte(const Row& row, const QString& name)
{
    for (const auto& f : row)
        if (f.name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    static const DbField none;
    return none;
}

const RemoteTableDef& remoteTabelle(const char* name)
{
    const RemoteTableDef* t = findRemoteTable(QString::fromLatin1(name));
    Q_ASSERT(t);
    return *t;
}

// The local columns of a downloaded job, team or member row and the insert that stores it.
struct Speicherung {
    std::vector<const RemoteColumnDef*> columns;
    QString sql;
};

Speicherung speicherungFuer(const char* table, const std::vector<std::pair<QString, QString>>& fixed)
{
    Speicherung s;
    for (const RemoteColumnDef* c : DownloadRows::storedColumns(remoteTabelle(table)))
        if (c->name != QLatin1String("SyncVersion") && c->name != QLatin1String("FlagGeloescht"))
            s.columns.push_back(c);
    // A team or member changed on the device and not yet sent is not replaced: it goes up with the
    // next version, which then is the server's word.
    s.sql = DownloadRows::insertUnlessWaitingSql(QLatin1String(table), s.columns, fixed);
    return s;
}

// Jobs keep the server's FlagGeloescht; teams and members take the defaults (Owner 0, flag 0).
const Speicherung& jobSpeicherung()
{
    static const Speicherung s = [] {
        Speicherung j;
        j.columns = DownloadRows::storedColumns(remoteTabelle("Planung"));
        j.sql = DownloadRows::insertSql(QStringLiteral(" INSERT OR REPLACE INTO Planung ( "), j.columns);
        return j;
    }();
    return s;
}
const Speicherung& teamSpeicherung()
{
    static const Speicherung s = speicherungFuer("Planung_Team", {{QStringLiteral("Owner"), QStringLiteral("0")}});
    return s;
}
const Speicherung& mitgliedSpeicherung()
{
    static const Speicherung s = speicherungFuer("Planung_TeamPersonal", {{QStringLiteral("Owner"), QStringLiteral("0")}});
    return s;
}

}

void TDatenAusCloudThread::SynchronisierePlanung()
{
    if (!FPlanungAktiv)
        return;
    // A part that fails (a download that stops at a row, a key list that does not come) is noted
    // for the step's pause and the next part goes on: the uploads and the clean-up by the
    // server's keys do not rely on the download, and what does asks FPlanungUnvollstaendig.
    const int serverVersion = PlanungGibServerVersion();
    FStartFromSyncVersion = InternalLeseINT(QStringLiteral("SyncVersionPlanung"), 0);
    FPlanungUnvollstaendig = false;
    // A job kept apart from the jobs' stamp (the device refused it) is asked for again once its
    // pause is over, also where the versions say that nothing changed since.
    if (!Terminated() && serverVersion > 0
        && (FStartFromSyncVersion < serverVersion || DownloadZeilenFaellig(QStringLiteral("Planung")))) {
        FServerSyncVersion = std::max(serverVersion, FStartFromSyncVersion);
        Teilschritt([this] { LadePlanung(); });
    }
    if (!Terminated() && FPlanungTyp == 1) {
        Teilschritt([this] { SendeTeams(); });
        // A device that could not store every team the server has would delete the missing
        // ones for everybody: the list is enforced only after a complete download.
        if (!Terminated() && !FPlanungUnvollstaendig)
            Teilschritt([this] { BereinigeServerTeams(); });
    }
    if (!Terminated() && PlanungZuUebertragen())
        Teilschritt([this] { SendePlanung(); });
    Teilschritt([this] { BereinigePlanung(); });
    // A deletion in the planner stays asked for until a run has announced it.
    if (!Terminated() && (FPlanungGeloescht || InternalLeseBool(QStringLiteral("PlanungsDatenGeloescht"), false))) {
        FPlanungGeloescht = true;
        Teilschritt([this] { PlanungVersionNachLoeschung(); });
    }
    if (!Terminated() && FbPlanung) {
        Teilschritt([this] { LadeTeamErlaubnis(); });
        if (FbPlanung && !Terminated()) {
            FAktuellerSyncStatus = TSyncStatus::SyncPlanung;
            SendThreadStatus();
        }
    }
}

// ---- versions ----

int TDatenAusCloudThread::PlanungGibServerVersion()
{
    if (Terminated() || !VerbindeRemoteDB())
        return 0;
    try {
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::Planung::ServerVersion));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->open();
        return r->eof() ? 0 : r->field(QStringLiteral("ID_Planung")).asInteger();
    } catch (const std::exception& e) {
        // Nothing is downloaded then; the step waits and asks again.
        MerkeSchrittFehler(DbError::logText(e));
        return 0;
    }
}

namespace {
// The server's planning version, or nullopt when it could not be read; a missing row is created.
std::optional<int> leseOderErstelleVersion(TDatenAusCloudThread& t, RemoteDataset& r, int mandant)
{
    r.setSql(QString::fromLatin1(SyncStatements::Planung::ServerVersion));
    r.clearParams();
    r.setInt(QStringLiteral("Mandant_ID"), mandant);
    try {
        r.open();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("leseOderErstelleVersion: fehlgeschlagen, es gilt std::nullopt"));
        return std::nullopt;
    }
    if (!r.eof())
        return r.field(QStringLiteral("ID_Planung")).asInteger();
    (void)t;
    r.close();
    r.setSql(QString::fromLatin1(SyncStatements::Planung::VersionAnlegen));
    try {
        r.execute();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("leseOderErstelleVersion: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
    return 0;
}
}

int TDatenAusCloudThread::GibOderErstelleServerSyncVersion()
{
    if (Terminated() || !VerbindeRemoteDB())
        return 0;
    auto r = NeuesRemoteDataset();
    const std::optional<int> v = leseOderErstelleVersion(*this, *r, FmandantID);
    // An unreadable version is not a version: 0 lets no caller raise or stamp anything with it.
    return v ? *v + 1 : 0;
}

bool TDatenAusCloudThread::SetzeServerSyncVersion(int Wert, bool* vonDiesemAufruf)
{
    if (vonDiesemAufruf)
        *vonDiesemAufruf = false;
    if (Terminated())
        return false;
    const int naechste = GibOderErstelleServerSyncVersion();
    // Only ever raised; a version that could not be read leaves the server's as it is.
    if (naechste <= 0)
        return false;
    if (naechste - 1 >= Wert)
        return true;
    if (!VerbindeRemoteDB())
        return false;
    try {
        // Raised only from below, in the one statement: a device that raised it between the read
        // and this write keeps it, and this call knows that the version is not its own.
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::Planung::VersionSetzen));
        r->setInt(QStringLiteral("ID_Planung"), Wert);
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->execute();
        if (vonDiesemAufruf)
            *vonDiesemAufruf = r->rowsAffected() > 0;
        return true;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SetzeServerSyncVersion: fehlgeschlagen, es gilt false"));
        return false;
    }
}

// ---- download ----

namespace {
// Takes the file for the thread through the query's own wait, so that a transaction can follow.
void halteDatei(CloudThread::TMeineFDQuery& q)
{
    q.setSql(QStringLiteral(" select 1 "));
    q.open();
    q.close();
}
}

QSet<QString> TDatenAusCloudThread::UngesendetePlanung(CloudThread::TMeineFDQuery& q)
{
    // The jobs that wait for upload, of any tenant: the download never overwrites them.
    QSet<QString> out;
    q.setSql(QStringLiteral(" select MPL_GUID from Planung where Owner <> 0 "));
    for (q.open(); !q.eof(); q.next())
        out.insert(q.field(0).asGuid());
    q.close();
    return out;
}

bool TDatenAusCloudThread::PlanungDarfUeberschreiben(const QString& guid)
{
    auto q = NeueLokaleQuery();
    return !UngesendetePlanung(*q).contains(Guid::normalize(guid));
}

void TDatenAusCloudThread::LadePlanung()
{
    FbPlanung = false;
    FPlanungUnvollstaendig = true; // until the download has stored everything it read
    if (Terminated() || !VerbindeRemoteDB())
        return;
    bool fehler = false;
    const QString tabName = QStringLiteral("Planung");
    TDateTime stamp = GibTabellenZeitstempel(tabName);
    const Speicherung& jobs = jobSpeicherung();
    auto remote = NeuesRemoteDataset();

    // 1.-3. Jobs in pages. A failing read ends the download (the caller notes it). A job the
    // device cannot take waits alone, kept apart from the jobs' stamp as any downloaded row is
    // (see LadeSeiten): the stamp goes on past it, so every run gets further, and the job is
    // asked for again by its own stamp once its pause is over. The stamp never passes a job that
    // was neither stored nor kept apart.
    //
    // The jobs that wait to go up (of any tenant) are never replaced: the set is read under the
    // same hold of the file as the stores it guards, so the window cannot mark a job between.
    const QSet<QString>* ungesendet = nullptr;
    TableDownload d;
    d.name = tabName;
    d.localTable = tabName;
    d.pageSql = QString::fromLatin1(SyncStatements::Planung::Jobs);
    d.storeRow = [&](const RemoteDataset& row, CloudThread::TMeineFDQuery& local) {
        const QString guid = Guid::normalize(row.field(QStringLiteral("MPL_GUID")).asString());
        if (!Guid::isGuidText(guid))
            throw std::runtime_error("ein Planungsauftrag des Servers hat keine lesbare GUID");
        FbPlanung = true;
        if (ungesendet ? ungesendet->contains(guid) : UngesendetePlanung(local).contains(guid))
            return true; // the device's change goes up first
        if (local.sql() != jobs.sql)
            local.setSql(jobs.sql);
        DownloadRows::bind(row, jobs.columns, local, *FCrypto);
        if (row.field(QStringLiteral("MPL_MTM_GUID")).asString().trimmed().isEmpty())
            local.paramByName(QStringLiteral("MPL_MTM_GUID")).setAsString(OhneTeamGUID);
        local.execSql();
        return true;
    };
    std::map<QString, TDateTime> beiseite;
    const bool hatPausen = BeginneTabelle(*remote, d, beiseite);
    bool weiter = true;
    bool limitErreicht = false;
    bool abgebrochen = false;
    int gezaehltSeitMeldung = 0;
    while (weiter && !Terminated()) {
        weiter = false;
        remote->setSql(d.pageSql);
        remote->clearParams();
        remote->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        remote->setDateTime(QStringLiteral("MUTTimeStamp"), stamp);
        remote->open();
        int seitenZeilen = 0;
        while (!remote->eof() && !Terminated() && !limitErreicht && !abgebrochen) {
            // Up to one progress step of rows in one transaction, under one hold of the file:
            // the rows cost one commit, not one each.
            auto local = NeueLokaleQuery();
            const QSet<QString> wartend = UngesendetePlanung(*local);
            ungesendet = &wartend;
            DbTransaction tx(*Fcon_sqlite);
            local->setSql(jobs.sql);
            for (; !remote->eof() && !Terminated(); remote->next()) {
                const TDateTime rowStamp = remote->field(QStringLiteral("MUTTimeStamp")).asDateTime();
                if (SpeichereZeile(*remote, d, *local, rowStamp, beiseite, hatPausen) == ZeilenErgebnis::Abgebrochen) {
                    abgebrochen = true;
                    break;
                }
                ++FZaehlerSyncAnzahl;
                --FIFortschritt;
                ++seitenZeilen;
                ++gezaehltSeitMeldung;
                if (FZaehlerSyncAnzahl > MaxSyncZeilenProLauf) {
                    // Stored but not in the stamp: the next run fetches it again.
                    limitErreicht = true;
                    break;
                }
                stamp = rowStamp;
                if (FIFortschritt <= FIFortschrittSTART - FortschrittSchritt) {
                    remote->next();
                    break;
                }
            }
            tx.commit();
            ungesendet = nullptr;
            local.reset();
            if (FIFortschritt <= FIFortschrittSTART - FortschrittSchritt) {
                MeldeFortschritt(false);
                gezaehltSeitMeldung = 0;
            }
        }
        remote->close();
        SchreibeTabellenZeitstempel(tabName, stamp);
        if (gezaehltSeitMeldung > 0) {
            MeldeFortschritt(false);
            gezaehltSeitMeldung = 0;
        }
        weiter = !limitErreicht && !abgebrochen && seitenZeilen > 0;
    }
    // 4. The row limit hands the rest to a new run.
    if (limitErreicht) {
        SetzeTabellenNeustart(tabName, true);
        MeldeNeustart();
    } else {
        SetzeTabellenNeustart(tabName, false);
    }
    if (Terminated())
        return;

    // 5.-6. Teams and members changed since the device's version. One the device cannot take
    // keeps the device's version where it is, so the next run downloads it again.
    auto ladeVersioniert = [&](const char* sql, const char* tabelle, const Speicherung& s) {
        const QString teamPausen = DownloadTabelle(QString::fromLatin1(tabelle));
        QSet<QString> abgelehnt;
        remote->setSql(QString::fromLatin1(sql));
        remote->clearParams();
        remote->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        remote->setInt(QStringLiteral("SyncVersion"), FStartFromSyncVersion);
        remote->open();
        if (remote->eof()) {
            remote->close();
            BeendeZeilenPausenAusser(teamPausen, abgelehnt);
            return;
        }
        FbPlanung = true;
        auto local = NeueLokaleQuery();
        halteDatei(*local);
        DbTransaction tx(*Fcon_sqlite);
        local->setSql(s.sql);
        for (; !remote->eof() && !Terminated(); remote->next()) {
            try {
                DownloadRows::bind(*remote, s.columns, *local, *FCrypto);
                local->execSql();
            } catch (const DbError& e) {
                if (!DownloadRows::refusesRow(e))
                    throw;
                fehler = true;
                const QString zeile = ZeilenSchluessel(FmandantID, DownloadRows::rowKey(*remote, QString::fromLatin1(tabelle)));
                abgelehnt.insert(zeile);
                ZeileZurueckstellen(teamPausen, zeile, QStringLiteral("vom Gerät nicht übernommen"), e.message());
            }
        }
        tx.commit();
        remote->close();
        if (!Terminated())
            BeendeZeilenPausenAusser(teamPausen, abgelehnt);
    };
    ladeVersioniert(SyncStatements::Planung::Teams, "Planung_Team", teamSpeicherung());
    if (!Terminated())
        ladeVersioniert(SyncStatements::Planung::Mitglieder, "Planung_TeamPersonal", mitgliedSpeicherung());

    // 7. Only a complete download moves the device's version.
    if (!fehler && !Terminated()) {
        InternalSchreibeINT(QStringLiteral("SyncVersionPlanung"), FServerSyncVersion);
        FPlanungUnvollstaendig = false;
    }
}

// ---- upload of teams and members ----

void TDatenAusCloudThread::SendeTeams()
{
    if (Terminated() || !VerbindeRemoteDB())
        return;
    const int Wert = GibOderErstelleServerSyncVersion();
    // Rows stamped with no version would never reach another device: they wait for a run that
    // can read the server's version, and the step waits as failed.
    if (Wert <= 0) {
        if (!Terminated())
            MerkeSchrittFehler(QStringLiteral("die Planungsversion des Servers ließ sich nicht lesen"));
        return;
    }
    std::vector<Row> teams, mitglieder;
    {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select * from Planung_Team where Owner = 1 "));
        try {
            q->open();
            teams = q->fetchAll();
            q->close();
            q->setSql(QStringLiteral(" select * from Planung_TeamPersonal where Owner = 1 "));
            q->open();
            mitglieder = q->fetchAll();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SendeTeams: fehlgeschlagen, es bleibt beim bisherigen Stand"));
            return;
        }
    }
    auto remote = NeuesRemoteDataset();
    bool abgebrochen = false; // the server did not answer: the step waits, the rest stays marked
    // One row goes up as an update of the server's row, or as an insert where there is none, so
    // a write the server refuses leaves the server's row as it was. A row the server refused
    // waits alone with its own pause; the other rows go on.
    auto sende = [&](const QString& tabelle, const QString& zeile, const char* aendern, const char* einfuegen, int mandant,
                     const std::function<void(RemoteDataset&)>& binde) {
        if (abgebrochen || ZeileWartet(FmandantID, tabelle, zeile))
            return false;
        try {
            for (const char* sql : {aendern, einfuegen}) {
                remote->setSql(QString::fromLatin1(sql));
                remote->clearParams();
                remote->setInt(QStringLiteral("Mandant_ID"), mandant);
                remote->setInt(QStringLiteral("SyncVersion"), Wert);
                binde(*remote);
                remote->execute();
                if (remote->rowsAffected() > 0)
                    break;
            }
        } catch (const std::exception& e) {
            if (!ZeileAbgelehnt(tabelle, zeile, e)) {
                MerkeSchrittFehler(DbError::logText(e));
                abgebrochen = true;
            }
            return false;
        }
        ZeileGelungen(tabelle, zeile);
        return true;
    };
    auto bindeAudit = [](RemoteDataset& r, const Row& row, const QString& prefix) {
        r.setDateTime(prefix + QStringLiteral("ERFDAT"), spalte(row, prefix + QStringLiteral("ERFDAT")).asDateTime());
        r.setText(prefix + QStringLiteral("ERFUSER"), spalte(row, prefix + QStringLiteral("ERFUSER")).asString());
        r.setDateTime(prefix + QStringLiteral("MUTDAT"), spalte(row, prefix + QStringLiteral("MUTDAT")).asDateTime());
        r.setText(prefix + QStringLiteral("MUTUSER"), spalte(row, prefix + QStringLiteral("MUTUSER")).asString());
    };

    // A sent row with the values that went: a team or member the user changed meanwhile (the
    // team administration changes names, colours and leaders without a change date) keeps its mark.
    struct Gesendet {
        int mandant;
        QString guid;
        int lpe;
        std::vector<std::pair<QString, DbValue>> werte;
    };
    auto gesendeteWerte = [](const Row& row, std::initializer_list<const char*> namen) {
        std::vector<std::pair<QString, DbValue>> out;
        for (const char* n : namen)
            out.emplace_back(QString::fromLatin1(n), spalte(row, QString::fromLatin1(n)).value());
        return out;
    };
    std::vector<Gesendet> gesendeteTeams, gesendeteMitglieder;
    // The marked teams that did not go (refused, waiting for their pause, no answer): their
    // members wait with them, so the server never holds members of a team it does not have.
    QSet<QString> wartendeTeams;
    for (const Row& row : teams) {
        if (Terminated())
            return;
        const int mandant = spalte(row, QStringLiteral("Mandant_ID")).asInteger();
        const QString guid = spalte(row, QStringLiteral("MTM_GUID")).asGuid();
        const QString tabelle = QStringLiteral("Planung_Team");
        if (!sende(tabelle, ZeilenSchluessel(mandant, guid), SyncStatements::Planung::TeamAendern,
                   SyncStatements::Planung::TeamEinfuegen, mandant, [&](RemoteDataset& r) {
                       r.setGuid(QStringLiteral("MTM_GUID"), guid);
                       r.setText(QStringLiteral("MTM_Bezeichnung"), spalte(row, QStringLiteral("MTM_Bezeichnung")).asString());
                       r.setInt64(QStringLiteral("MTM_Farbe"), spalte(row, QStringLiteral("MTM_Farbe")).asLargeInt());
                       bindeAudit(r, row, QStringLiteral("MTM_"));
                   })) {
            wartendeTeams.insert(ZeilenSchluessel(mandant, guid));
            continue;
        }
        NachRemoteSchreiben(tabelle, guid);
        gesendeteTeams.push_back({mandant, guid, 0, gesendeteWerte(row, {"MTM_Bezeichnung", "MTM_Farbe", "MTM_MUTDAT"})});
    }
    // The marks of the rows that arrived are cleared; the others keep theirs.
    auto setzeGesendet = [&](const std::vector<Gesendet>& rows, const QString& sql, bool mitglied) {
        for (const Gesendet& g : rows) {
            try {
                auto q = NeueLokaleQuery();
                q->setSql(sql);
                q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(g.mandant);
                q->paramByName(mitglied ? QStringLiteral("MTP_GUID_Team") : QStringLiteral("MTM_GUID")).setAsGuid(g.guid);
                if (mitglied)
                    q->paramByName(QStringLiteral("MTP_LPE_ID")).setAsInteger(g.lpe);
                for (const auto& [name, wert] : g.werte)
                    q->paramByName(name).setValue(wert);
                q->execSql();
            } catch (const std::exception&) {
                FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SendeTeams: fehlgeschlagen, es bleibt beim bisherigen Stand"));
            }
        }
    };
    for (const Row& row : mitglieder) {
        if (Terminated())
            return;
        const int mandant = spalte(row, QStringLiteral("Mandant_ID")).asInteger();
        const QString team = spalte(row, QStringLiteral("MTP_GUID_Team")).asGuid();
        const int lpe = spalte(row, QStringLiteral("MTP_LPE_ID")).asInteger();
        if (wartendeTeams.contains(ZeilenSchluessel(mandant, team)))
            continue;
        const QString tabelle = QStringLiteral("Planung_TeamPersonal");
        if (!sende(tabelle, ZeilenSchluessel(mandant, mitgliedSchluessel(team, lpe)), SyncStatements::Planung::MitgliedAendern,
                   SyncStatements::Planung::MitgliedEinfuegen, mandant, [&](RemoteDataset& r) {
                       r.setGuid(QStringLiteral("MTP_GUID_Team"), team);
                       r.setInt(QStringLiteral("MTP_LPE_ID"), lpe);
                       r.setInt(QStringLiteral("MTP_Leader"), spalte(row, QStringLiteral("MTP_Leader")).asInteger());
                       bindeAudit(r, row, QStringLiteral("MTP_"));
                   }))
            continue;
        NachRemoteSchreiben(tabelle, team);
        gesendeteMitglieder.push_back({mandant, team, lpe, gesendeteWerte(row, {"MTP_Leader", "MTP_MUTDAT"})});
    }
    if ((gesendeteTeams.empty() && gesendeteMitglieder.empty()) || Terminated())
        return;
    // The rows that arrived are booked once the server's version is raised to theirs, in one raise
    // after all of them: until then no other device downloads them. A version that another device
    // took meanwhile (it wrote rows under the same number) is not this device's: its rows stay
    // marked and go again with the next version, so that a device which counts that version as
    // its own upload misses none of them.
    bool vonUns = false;
    if (!SetzeServerSyncVersion(Wert, &vonUns)) {
        if (!Terminated())
            MerkeSchrittFehler(QStringLiteral("die Planungsversion des Servers ließ sich nicht erhöhen"));
        return;
    }
    if (!vonUns)
        return;
    setzeGesendet(gesendeteTeams,
                  QStringLiteral(" update Planung_Team set Owner = 0 where Mandant_ID = :Mandant_ID and MTM_GUID = :MTM_GUID "
                                 " and MTM_Bezeichnung IS :MTM_Bezeichnung and MTM_Farbe IS :MTM_Farbe and MTM_MUTDAT IS :MTM_MUTDAT "),
                  false);
    setzeGesendet(gesendeteMitglieder,
                  QStringLiteral(" update Planung_TeamPersonal set Owner = 0 where Mandant_ID = :Mandant_ID "
                                 " and MTP_GUID_Team = :MTP_GUID_Team and MTP_LPE_ID = :MTP_LPE_ID "
                                 " and MTP_Leader IS :MTP_Leader and MTP_MUTDAT IS :MTP_MUTDAT "),
                  true);
    // The device's own upload is known to it: a device that held every version up to the one
    // before takes this one as its own, so the next run does not download what it sent over what
    // the user changed or deleted since.
    if (InternalLeseINT(QStringLiteral("SyncVersionPlanung"), 0) == Wert - 1)
        InternalSchreibeINT(QStringLiteral("SyncVersionPlanung"), Wert);
}

void TDatenAusCloudThread::BereinigeServerTeams()
{
    if (Terminated() || !VerbindeRemoteDB())
        return;
    QSet<QString> teams{PlatzhalterGUID}, mitglieder{PlatzhalterGUID + QStringLiteral("-0")};
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select MTM_GUID from Planung_Team "));
        for (q->open(); !q->eof(); q->next())
            teams.insert(q->field(0).asGuid());
        q->close();
        q->setSql(QStringLiteral(" select MTP_GUID_Team, MTP_LPE_ID from Planung_TeamPersonal "));
        for (q->open(); !q->eof(); q->next())
            mitglieder.insert(mitgliedSchluessel(q->field(0).asString(), q->field(1).asInteger()));
    } catch (const std::exception& e) {
        // Without the device's own list nothing may be judged missing.
        MerkeSchrittFehler(DbError::logText(e));
        return;
    }
    struct Fehlt {
        QString guid;
        int lpe;
        bool mitglied;
    };
    std::vector<Fehlt> fehlend;
    try {
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::Planung::TeamSchluessel));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->open();
        for (; !r->eof(); r->next()) {
            const QString typ = r->field(QStringLiteral("typ")).asString().trimmed();
            const QString guid = Guid::normalize(r->field(QStringLiteral("guid")).asString());
            if (typ == QLatin1String("P_PT") && !teams.contains(guid)) {
                fehlend.push_back({guid, 0, false});
            } else if (typ == QLatin1String("P_PP")) {
                // A member number that is no number or does not fit would name another member:
                // that row is left alone.
                const std::optional<int> lpe = r->field(QStringLiteral("lpe")).asCheckedInteger();
                if (lpe && !mitglieder.contains(mitgliedSchluessel(guid, *lpe)))
                    fehlend.push_back({guid, *lpe, true});
            }
        }
    } catch (const std::exception& e) {
        MerkeSchrittFehler(DbError::logText(e));
        return;
    }
    auto r = NeuesRemoteDataset();
    for (const Fehlt& f : fehlend) {
        if (Terminated())
            return;
        r->clearParams();
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        if (f.mitglied) {
            r->setSql(QString::fromLatin1(SyncStatements::Planung::MitgliedLoeschen));
            r->setGuid(QStringLiteral("MTP_GUID_Team"), f.guid);
            r->setInt(QStringLiteral("MTP_LPE_ID"), f.lpe);
        } else {
            r->setSql(QString::fromLatin1(SyncStatements::Planung::TeamLoeschen));
            r->setGuid(QStringLiteral("MTM_GUID"), f.guid);
        }
        try {
            r->execute();
        } catch (const std::exception& e) {
            // One the server refuses is deleted again by the next run's clean-up; without an
            // answer the step waits.
            const auto* remote = dynamic_cast<const RemoteError*>(&e);
            if (!remote || remote->kind() != RemoteError::Kind::Server) {
                MerkeSchrittFehler(DbError::logText(e));
                return;
            }
            MeldeZeile(f.mitglied ? QStringLiteral("Planung_TeamPersonal") : QStringLiteral("Planung_Team"),
                       ZeilenSchluessel(FmandantID, f.mitglied ? mitgliedSchluessel(f.guid, f.lpe) : f.guid),
                       QStringLiteral("beim Löschen vom Server abgelehnt"), remote->message(),
                       QStringLiteral("Sie wird mit der nächsten Planung wieder gelöscht."));
        }
    }
}

// ---- upload of jobs ----

void TDatenAusCloudThread::SendePlanung()
{
    if (Terminated() || !VerbindeRemoteDB())
        return;
    GibOderErstelleServerSyncVersion();
    std::vector<Row> rows;
    {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select * from Planung where Owner = 1 "));
        try {
            q->open();
            rows = q->fetchAll();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SendePlanung: fehlgeschlagen, es bleibt beim bisherigen Stand"));
            return;
        }
    }
    if (rows.empty())
        return;
    const QStringList spalten = SyncStatements::Planung::JobSpalten();
    const QSet<QString> chiffriert{QStringLiteral("MPL_Betreff"), QStringLiteral("MPL_Text"), QStringLiteral("MPL_KA"),
                                   QStringLiteral("MPL_ERFUSER"), QStringLiteral("MPL_MUTUSER"),
                                   QStringLiteral("ObjektAdresse"), QStringLiteral("ObjektAuftrag"),
                                   QStringLiteral("ObjektWerkAuftrag"), QStringLiteral("ObjektProjekt")};
    const QSet<QString> datum{QStringLiteral("MPL_Datum"), QStringLiteral("MPL_ERFDAT"), QStringLiteral("MPL_MUTDAT"),
                              QStringLiteral("MPL_von"), QStringLiteral("MPL_bis")};
    int verarbeitet = 0;
    // The version that was sent: a job edited or deleted meanwhile has another change date or
    // deletion state and keeps its mark.
    struct Schluessel {
        int mandant;
        QString guid;
        bool geloescht;
        DbValue mutdat;
    };
    std::vector<Schluessel> gesendet;
    auto remote = NeuesRemoteDataset();
    for (const Row& row : rows) {
        if (Terminated())
            break;
        const int mandant = spalte(row, QStringLiteral("Mandant_ID")).asInteger();
        TVerschluesseln* cipher = CipherFuerMandant(mandant);
        if (!cipher)
            continue; // keys of that tenant unknown here: the job waits
        const QString guid = spalte(row, QStringLiteral("MPL_GUID")).asGuid();
        const QString zeile = ZeilenSchluessel(mandant, guid);
        if (ZeileWartet(FmandantID, QStringLiteral("Planung"), zeile))
            continue; // refused by the server before: it waits for its own pause
        ++verarbeitet;
        auto bindeJob = [&](const QString& sql) {
            remote->setSql(sql);
            remote->clearParams();
            for (const QString& c : spalten) {
                const DbField& f = spalte(row, c);
                if (c == QLatin1String("Mandant_ID"))
                    remote->setInt(c, mandant);
                else if (c == QLatin1String("MPL_GUID"))
                    remote->setGuid(c, guid);
                else if (c == QLatin1String("Owner"))
                    remote->setInt(c, 1);
                else if (c == QLatin1String("MPL_MTM_GUID"))
                    remote->setText(c, f.asString());
                else if (datum.contains(c)) {
                    if (f.isNull())
                        remote->setNull(c);
                    else
                        remote->setDateTime(c, f.asDateTime());
                } else if (chiffriert.contains(c)) {
                    const QString text = c == QLatin1String("MPL_Text") ? f.asString().left(4000) : f.asString();
                    remote->setText(c, cipher->Verschluesseln(text));
                } else
                    remote->setInt(c, f.asInteger());
            }
        };
        try {
            // The look-up belongs to the job's write: a look-up that failed would make the
            // write a guess (an update of a job the server does not have reaches nothing, and
            // the job would be booked as sent). An update that reaches no job inserts it.
            remote->setSql(QString::fromLatin1(SyncStatements::Planung::JobVorhanden));
            remote->clearParams();
            remote->setInt(QStringLiteral("Mandant_ID"), FmandantID);
            remote->setGuid(QStringLiteral("MPL_GUID"), guid);
            remote->open();
            const bool vorhanden = !remote->eof() && remote->field(QStringLiteral("anzahl")).asInteger() > 0;
            remote->close();
            bindeJob(vorhanden ? SyncStatements::Planung::JobAendern() : SyncStatements::Planung::JobEinfuegen());
            remote->execute();
            if (vorhanden && remote->rowsAffected() == 0) {
                bindeJob(SyncStatements::Planung::JobEinfuegen());
                remote->execute();
            }
        } catch (const std::exception& e) {
            // This job keeps its mark: one the server refused waits alone, without an answer the
            // step waits; the ones that arrived are booked all the same.
            if (ZeileAbgelehnt(QStringLiteral("Planung"), zeile, e))
                continue;
            MerkeSchrittFehler(DbError::logText(e));
            break;
        }
        ZeileGelungen(QStringLiteral("Planung"), zeile);
        NachRemoteSchreiben(QStringLiteral("Planung"), guid);
        gesendet.push_back({mandant, guid, spalte(row, QStringLiteral("geloescht")).asInteger() == 1,
                            spalte(row, QStringLiteral("MPL_MUTDAT")).value()});
    }
    if (!gesendet.empty()) {
        auto q = NeueLokaleQuery();
        halteDatei(*q);
        DbTransaction tx(*Fcon_sqlite);
        for (const Schluessel& s : gesendet) {
            try {
                // A job the user changed again after it was read keeps its mark: only the state
                // that was sent is booked.
                q->setSql(s.geloescht
                              ? QStringLiteral(" delete from Planung where MPL_GUID = :MPL_GUID and Mandant_ID = :Mandant_ID and geloescht = 1 "
                                               " and MPL_MUTDAT IS :MPL_MUTDAT ")
                              : QStringLiteral(" update Planung set Owner = 0 where MPL_GUID = :MPL_GUID and Mandant_ID = :Mandant_ID "
                                               " and geloescht = 0 and MPL_MUTDAT IS :MPL_MUTDAT "));
                q->paramByName(QStringLiteral("MPL_GUID")).setAsGuid(s.guid);
                q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(s.mandant);
                q->paramByName(QStringLiteral("MPL_MUTDAT")).setValue(s.mutdat);
                q->execSql();
            } catch (const DbError&) {
                FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SendePlanung: fehlgeschlagen, es bleibt beim bisherigen Stand"));
            }
        }
        tx.commit();
    }
    if (verarbeitet > 0)
        MeldeClientAenderung();
}

// ---- the server's key list on the device ----

void TDatenAusCloudThread::BereinigePlanung()
{
    if (Terminated() || !VerbindeRemoteDB())
        return;
    QSet<QString> jobs, teams, mitglieder;
    {
        // A failing read ends this part: nothing is deleted on a list that did not arrive whole.
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::Planung::AlleSchluessel));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->open();
        for (; !r->eof(); r->next()) {
            if (Terminated())
                return;
            const QString typ = r->field(QStringLiteral("typ")).asString().trimmed();
            const QString guid = Guid::normalize(r->field(QStringLiteral("guid")).asString());
            if (typ == QLatin1String("P_PL"))
                jobs.insert(guid);
            else if (typ == QLatin1String("P_PT"))
                teams.insert(guid);
            else if (typ == QLatin1String("P_PP")) {
                // A member number that does not fit names no member of the device: that row of
                // the list is skipped, the rest counts.
                if (const std::optional<int> lpe = r->field(QStringLiteral("lpe")).asCheckedInteger())
                    mitglieder.insert(mitgliedSchluessel(guid, *lpe));
            }
        }
    }
    if (Terminated())
        return;
    const QString mandant = QString::number(FmandantID);
    // Candidates and deletions run under one hold of the file, so a row the window marks in
    // between is never taken for an unmarked one.
    auto bereinige = [&](const QString& auswahl, const QString& loeschen, const std::function<QString(const CloudThread::TMeineFDQuery&)>& schluessel,
                         const QSet<QString>& liste, const std::function<void(CloudThread::TMeineFDQuery&, const QString&)>& binde) {
        int geloescht = 0;
        try {
            auto lesen = NeueLokaleQuery();
            auto schreiben = NeueLokaleQuery();
            lesen->setSql(auswahl);
            lesen->open();
            QStringList weg;
            for (; !lesen->eof(); lesen->next()) {
                const QString k = schluessel(*lesen);
                if (!liste.contains(k))
                    weg << k;
            }
            lesen->close();
            DbTransaction tx(*Fcon_sqlite);
            schreiben->setSql(loeschen);
            for (const QString& k : weg) {
                try {
                    binde(*schreiben, k);
                    geloescht += schreiben->execSql() > 0 ? 1 : 0;
                } catch (const DbError&) {
                    FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::BereinigePlanung: fehlgeschlagen, es bleibt beim bisherigen Stand"));
                }
            }
            tx.commit();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::BereinigePlanung: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        }
        return geloescht;
    };
    const int jobsWeg = bereinige(
        QStringLiteral(" select MPL_GUID from Planung where gesperrt = 0 and Owner = 0 and Mandant_ID = ") + mandant,
        QStringLiteral(" delete from Planung where gesperrt = 0 and Owner = 0 and MPL_GUID = :MPL_GUID and Mandant_ID = ") + mandant,
        [](const CloudThread::TMeineFDQuery& q) { return q.field(0).asGuid(); }, jobs,
        [](CloudThread::TMeineFDQuery& q, const QString& k) { q.paramByName(QStringLiteral("MPL_GUID")).setAsGuid(k); });
    if (jobsWeg > 0)
        FbPlanung = true;
    bereinige(
        QStringLiteral(" select MTM_GUID from Planung_Team where Owner = 0 and Mandant_ID = ") + mandant,
        QStringLiteral(" delete from Planung_Team where Owner = 0 and MTM_GUID = :MTM_GUID and Mandant_ID = ") + mandant,
        [](const CloudThread::TMeineFDQuery& q) { return q.field(0).asGuid(); }, teams,
        [](CloudThread::TMeineFDQuery& q, const QString& k) { q.paramByName(QStringLiteral("MTM_GUID")).setAsGuid(k); });
    bereinige(
        QStringLiteral(" select MTP_GUID_Team, MTP_LPE_ID from Planung_TeamPersonal where Owner = 0 and Mandant_ID = ") + mandant,
        QStringLiteral(" delete from Planung_TeamPersonal where Owner = 0 and MTP_GUID_Team = :MTP_GUID_Team "
                       " and MTP_LPE_ID = :MTP_LPE_ID and Mandant_ID = ") + mandant,
        [](const CloudThread::TMeineFDQuery& q) { return mitgliedSchluessel(q.field(0).asString(), q.field(1).asInteger()); },
        mitglieder, [](CloudThread::TMeineFDQuery& q, const QString& k) {
            q.paramByName(QStringLiteral("MTP_GUID_Team")).setAsGuid(k.left(Guid::TextLength));
            q.paramByName(QStringLiteral("MTP_LPE_ID")).setAsInteger(k.mid(Guid::TextLength + 1).toInt());
        });
}

// ---- version after a deletion, permissions ----

void TDatenAusCloudThread::PlanungVersionNachLoeschung()
{
    FServerSyncVersion = GibOderErstelleServerSyncVersion();
    if (FServerSyncVersion <= 0) {
        // The server's version could not be read: nothing to raise or to store, and the request
        // waits with the step.
        MerkeSchrittFehler(QStringLiteral("die Planungsversion des Servers ließ sich nicht lesen"));
        return;
    }
    if (!SetzeServerSyncVersion(FServerSyncVersion)) {
        // Not announced: the request waits with the step.
        MerkeSchrittFehler(QStringLiteral("die Planungsversion des Servers ließ sich nicht erhöhen"));
        return;
    }
    InternalSchreibeINT(QStringLiteral("SyncVersionPlanung"), FServerSyncVersion);
    InternalSchreibeBool(QStringLiteral("PlanungsDatenGeloescht"), false);
    FPlanungGeloescht = false;
}

void TDatenAusCloudThread::LadeTeamErlaubnis()
{
    if (Terminated() || !VerbindeRemoteDB())
        return;
    struct Erlaubnis {
        int user;
        QString team;
    };
    std::vector<Erlaubnis> erlaubt;
    {
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::Planung::TeamErlaubnis));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->open();
        for (; !r->eof(); r->next()) {
            // A user id that is no number or does not fit would grant another user: refused.
            const std::optional<int> user = r->field(QStringLiteral("PTE_UserID")).asCheckedInteger();
            if (user)
                erlaubt.push_back({*user, Guid::normalize(r->field(QStringLiteral("PTE_TeamGuid")).asString())});
            else
                MeldeZeile(QStringLiteral("Planung_TeamErlaubnis"),
                           ZeilenSchluessel(FmandantID, QStringLiteral("PTE_UserID=") + r->field(QStringLiteral("PTE_UserID")).asString()),
                           QStringLiteral("vom Gerät nicht übernommen"), QStringLiteral("die Benutzernummer passt nicht in ihre Spalte"),
                           QStringLiteral("Sie kommt mit der nächsten Liste des Servers wieder."));
        }
    }
    if (erlaubt.empty() || Terminated())
        return;
    const QString mandant = QString::number(FmandantID);
    // Marked, replaced and cleared in one transaction: a failure leaves the old list whole.
    auto q = NeueLokaleQuery();
    halteDatei(*q);
    DbTransaction tx(*Fcon_sqlite);
    q->setSql(QStringLiteral(" update Planung_TeamErlaubnis set FlagGeloescht = 1 where Mandant_ID = ") + mandant);
    q->execSql();
    q->setSql(QStringLiteral(" insert or replace into Planung_TeamErlaubnis (Mandant_ID, PTE_UserID, PTE_TeamGuid, FlagGeloescht) "
                             " values (:Mandant_ID, :PTE_UserID, :PTE_TeamGuid, 0) "));
    for (const Erlaubnis& e : erlaubt) {
        try {
            q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
            q->paramByName(QStringLiteral("PTE_UserID")).setAsInteger(e.user);
            q->paramByName(QStringLiteral("PTE_TeamGuid")).setAsString(DownloadRows::text(e.team));
            q->execSql();
        } catch (const DbError& err) {
            if (!DownloadRows::refusesRow(err))
                throw;
            // The device keeps the permission it had under this key, if any; the server's list
            // brings the row again next time.
            MeldeZeile(QStringLiteral("Planung_TeamErlaubnis"),
                       ZeilenSchluessel(FmandantID, QStringLiteral("PTE_UserID=%1, PTE_TeamGuid=%2").arg(e.user).arg(e.team)),
                       QStringLiteral("vom Gerät nicht übernommen"), err.message(),
                       QStringLiteral("Sie kommt mit der nächsten Liste des Servers wieder."));
            auto keep = NeueLokaleQuery();
            keep->setSql(QStringLiteral(" update Planung_TeamErlaubnis set FlagGeloescht = 0 where Mandant_ID = :Mandant_ID "
                                        " and PTE_UserID = :PTE_UserID and PTE_TeamGuid = :PTE_TeamGuid "));
            keep->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
            keep->paramByName(QStringLiteral("PTE_UserID")).setAsInteger(e.user);
            keep->paramByName(QStringLiteral("PTE_TeamGuid")).setAsString(e.team);
            keep->execSql();
        }
    }
    q->setSql(QStringLiteral(" delete from Planung_TeamErlaubnis where FlagGeloescht = 1 and Mandant_ID = ") + mandant);
    q->execSql();
    tx.commit();
}
