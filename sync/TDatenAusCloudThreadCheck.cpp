// The body of a check thread: poll at a growing interval until something needs a run.

#include "TDatenAusCloudThread.h"

#include "LastingFailureLog.h"
#include "SyncStatements.h"

#include "Clock.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteDataset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <exception>

void TDatenAusCloudThread::PruefeAufAenderungen()
{
    int interval = 1;
    int passes = 0;
    // Intervals on the monotonic clock: a wall clock set back (end of summer time) must not stop
    // the checking, nor one set forward make passes fall due at once.
    qint64 lastCheck = Clock::monotonicMSecs() - 60000;
    bool found = false;
    while (!found) {
        ++passes;
        if (Terminated())
            return;
        const bool due = Clock::monotonicMSecs() - lastCheck >= static_cast<std::int64_t>(interval) * 1000;
        if (due && !Terminated()) {
            WarteBisInternetWiederDa();
            if (Terminated())
                return;
            lastCheck = Clock::monotonicMSecs();
            if (interval < 30 && passes > 7)
                interval += 5;
            found = Pruefdurchgang();
            if (Terminated())
                return;
        }
        if (FState->bStarteSyncSofort.load()) {
            InternalSchreibeBool(QStringLiteral("StarteSyncSofort"), false);
            found = true;
        }
        if (!found) {
            if (Terminated())
                return;
            Schlafe(500);
        }
    }
    if (!Terminated()) {
        FAktuellerSyncStatus = TSyncStatus::SyncUpdatesVorhanden;
        FIFortschritt = 0;
        SendThreadStatus();
    }
}

bool TDatenAusCloudThread::Pruefdurchgang()
{
    // Work of a step that waits after a failure is no reason for a run: the run would skip it.
    // Each test still runs in its place, for what it releases and links on the way. A download
    // that failed leaves the server's stamp unstored and "BinAmSynchen" set; both wait with it.
    // While the key check waits, a run would do nothing at all.
    const bool schluesselWartet = SchrittWartet(FmandantID, SyncSchritt::Schluesselpruefung);
    auto zaehlt = [this, schluesselWartet](SyncSchritt schritt, bool arbeit) {
        return arbeit && !schluesselWartet && !SchrittWartet(FmandantID, schritt);
    };
    bool found = false;
    const TDateTime now = Clock::now();
    if (std::floor(now.value() - LastSyncDateGET().value()) > 30) {
        LastSyncTimeStampSET(CloudThread::StartDerZeit);
        found = zaehlt(SyncSchritt::Download, true);
    }
    if (!found && zaehlt(SyncSchritt::Download, GibStartZeitstempel(true).toMSecs() != GibServerZeitstempel().toMSecs()))
        found = true;
    if (!found && zaehlt(SyncSchritt::Download, IstNeustartAusstehend()))
        found = true;
    // A downloaded row the device refused comes again once its own pause is over.
    if (!found && zaehlt(SyncSchritt::Download, DownloadZeilenFaellig()))
        found = true;
    if (Terminated())
        return false;
    if (!found)
        MarkiereFehlendeAufServer();
    if (Terminated())
        return false;
    if (!found) {
        found = zaehlt(SyncSchritt::Upload, ZeitenZuUebertragen()) || zaehlt(SyncSchritt::Fotos, FotosZuUebertragen())
            || zaehlt(SyncSchritt::TagesDump, TagesDumpAusstehend()) || zaehlt(SyncSchritt::Planung, PlanungZuUebertragen())
            // A step whose pause is over is tried again, whatever else there is.
            || SchrittWiederFaellig(FmandantID);
        if (!found)
            EntsperrePraesenzzeiten();
    }
    try {
        FRemoteDatabase1->disconnect();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: Trennen der Serververbindung"));
    } catch (...) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: Trennen der Serververbindung"), QStringLiteral("die Verbindung gilt als getrennt"));
    }
    // The planner's request waits with the planning step; the run whose planning announces the
    // deletion to the server clears it.
    if (!found && FPlanungAktiv && zaehlt(SyncSchritt::Planung, true) && InternalLeseBool(QStringLiteral("PlanungsDatenGeloescht"), false))
        found = true;
    return found && !Terminated();
}

TDateTime TDatenAusCloudThread::GibServerZeitstempel()
{
    if (!VerbindeRemoteDB())
        return TDateTime(0);
    try {
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::ServerZeitstempel));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->open();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: Zeitstempel des Servers lesen"));
        if (r->eof())
            return TDateTime(0);
        return r->field(QStringLiteral("dtServer")).asDateTime();
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: Zeitstempel des Servers lesen"), QStringLiteral("es gilt keiner"));
        return TDateTime(0);
    }
}

TDateTime TDatenAusCloudThread::LastSyncDateGET()
{
    const TDateTime now = Clock::now();
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select LastSyncDate from MandantenLogIn  where  MandantID = :MandantID "));
        q->paramByName(QStringLiteral("MandantID")).setAsInteger(FmandantID);
        q->open();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: Datum der letzten Synchronisation lesen"));
        if (q->eof())
            return now;
        // An unreadable date forces the 30-day rule.
        return TextZuDatum(q->fieldByName(QStringLiteral("LastSyncDate")).asString(), now.addDays(-60));
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: Datum der letzten Synchronisation lesen"), QStringLiteral("es gilt jetzt"));
        return now;
    }
}

void TDatenAusCloudThread::LastSyncTimeStampSET(TDateTime value)
{
    if (Terminated())
        return;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" Update Mandantenlogin  SET SyncTimeStamp = :SyncTimeStamp  where mandantid = :mandantid "));
        q->paramByName(QStringLiteral("SyncTimeStamp")).setAsString(DatumZuText(value));
        q->paramByName(QStringLiteral("mandantid")).setAsInteger(FmandantID);
        q->execSql();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: Zeitstempel der Synchronisation schreiben"));
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: Zeitstempel der Synchronisation schreiben"), QStringLiteral("er bleibt, wie er war"));
    }
}

bool TDatenAusCloudThread::IstNeustartAusstehend()
{
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select  ifnull(sum(IstNeustart),0)  s from SyncFortschritt  Where  Mandant_ID = ")
                  + QString::number(FmandantID));
        q->open();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: ausstehenden Neustart lesen"));
        if (!q->eof() && q->fieldByName(QStringLiteral("s")).asInteger() > 0)
            return true;
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: ausstehenden Neustart lesen"), QStringLiteral("es gilt die Einstellung \"BinAmSynchen\""));
    }
    return InternalLeseBool(QStringLiteral("BinAmSynchen"), false);
}

void TDatenAusCloudThread::MarkiereFehlendeAufServer()
{
    // A record that still has its local id and counts as unchanged must be on the server; one that
    // is not is marked for upload again. MobileID repeats from day to day, so the server's row is
    // matched together with the record's creation day, and the local row is marked by its own id.
    // The server is asked for a block of records at a time, so an idle pass costs a bounded number
    // of requests however many records wait for their ids; sorted by creation day, a block spans
    // few days and the answer holds little beyond the block's own rows.
    struct Half {
        const char* localSelect;
        const QString& remoteSelect;
        const char* localUpdate;
        const char* idColumn;
    };
    const Half halves[] = {
        {" select  mobileid, ZER_ID, ZER_ERFDAT, ZER_ERFUSER from Z_Erfassung  where zer_id < 0 and owner = 0 and Mandant_ID = %1 "
         " order by ZER_ERFDAT",
         SyncStatements::ZerAufServer(),
         " update z_erfassung  set owner = 1  where ZER_ID = :ZER_ID  and Mandant_ID = ", "ZER_ID"},
        {" select  mobileid, ZPZ_ID, ZPZ_ERFDAT, ZPZ_ERFUSER from Z_PRAESENZZEIT  where zpz_id < 0  and owner = 0 and Mandant_ID = %1 "
         " order by ZPZ_ERFDAT",
         SyncStatements::ZpzAufServer(),
         " update Z_PRAESENZZEIT  set owner = 1  where ZPZ_ID = :ZPZ_ID  and Mandant_ID = ", "ZPZ_ID"},
    };
    // Each record as the server would hold it: its creating user enciphered.
    using Record = RecordIdentity::Identitaet;
    const QString tenant = QString::number(FmandantID);
    for (const Half& h : halves) {
        if (Terminated())
            return;
        std::vector<Record> records;
        try {
            auto q = NeueLokaleQuery();
            q->setSql(QString::fromLatin1(h.localSelect).arg(tenant));
            q->open();
            for (; !q->eof(); q->next())
                records.push_back({q->field(1).asInteger(), q->field(0).asInteger(), q->field(2).asDateTime().dateOnly(),
                                   FCrypto->Verschluesseln(q->field(3).asString())});
            LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: Einträge ohne Servernummer lesen (%1)").arg(QLatin1String(h.idColumn)));
        } catch (const std::exception&) {
            LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: Einträge ohne Servernummer lesen (%1)").arg(QLatin1String(h.idColumn)), QStringLiteral("sie werden beim nächsten Durchgang geprüft"));
            continue;
        }
        if (records.empty() || !VerbindeRemoteDB())
            continue;
        for (std::size_t first = 0; first < records.size(); first += SyncStatements::AufServerBlock) {
            if (Terminated())
                return;
            const std::size_t end = std::min(records.size(), first + SyncStatements::AufServerBlock);
            std::vector<int> fehlend;
            try {
                auto r = NeuesRemoteDataset();
                r->setSql(h.remoteSelect + tenant);
                r->setInt(QStringLiteral("mandant_id"), FmandantID);
                double vonTag = records[first].erfdat.value();
                double bisTag = vonTag;
                const QStringList& marken = SyncStatements::AufServerParameter();
                for (std::size_t i = 0; i < std::size_t(SyncStatements::AufServerBlock); ++i) {
                    const QString& slot = marken[qsizetype(i)];
                    if (first + i < end) {
                        const Record& rec = records[first + i];
                        r->setInt(slot, rec.mobileId);
                        vonTag = std::min(vonTag, rec.erfdat.value());
                        bisTag = std::max(bisTag, rec.erfdat.value());
                    } else {
                        r->setNull(slot);
                    }
                }
                r->setDateTime(QStringLiteral("ErfTag"), TDateTime(vonTag));
                r->setDateTime(QStringLiteral("ErfTagEnde"), TDateTime(bisTag).addDays(1));
                r->open();
                // The server's rows by MobileID; each record is looked for among those of its own.
                std::multimap<int, Record> aufServer;
                for (; !r->eof(); r->next()) {
                    const int mobileId = r->field(0).asInteger();
                    aufServer.emplace(mobileId, Record{0, mobileId, r->field(1).asDateTime(), r->field(2).asString()});
                }
                for (std::size_t i = first; i < end; ++i) {
                    const auto [von, bis] = aufServer.equal_range(records[i].mobileId);
                    if (std::none_of(von, bis, [&](const auto& s) { return RecordIdentity::istDerselbe(records[i], s.second); }))
                        fehlend.push_back(records[i].id);
                }
                LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: Einträge auf dem Server suchen (%1)").arg(QLatin1String(h.idColumn)));
            } catch (const std::exception&) {
                LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: Einträge auf dem Server suchen (%1)").arg(QLatin1String(h.idColumn)), QStringLiteral("der Block wird beim nächsten Durchgang wieder gefragt"));
                continue;
            }
            for (const int id : fehlend) {
                try {
                    auto q = NeueLokaleQuery();
                    q->setSql(QString::fromLatin1(h.localUpdate) + tenant);
                    q->paramByName(QLatin1String(h.idColumn)).setAsInteger(id);
                    q->execSql();
                    LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: fehlenden Eintrag zum Hochladen markieren (%1)").arg(QLatin1String(h.idColumn)));
                } catch (const std::exception&) {
                    LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: fehlenden Eintrag zum Hochladen markieren (%1)").arg(QLatin1String(h.idColumn)), QStringLiteral("er wird beim nächsten Durchgang wieder geprüft"));
                }
            }
        }
    }
}

bool TDatenAusCloudThread::ZeitenZuUebertragen()
{
    if (Terminated() || FMandantStatus == 2)
        return false;
    const QString tenant = QString::number(FmandantID);
    // Rows left locked or unfinished for two hours are released; the bookkeeping leaves the
    // audit columns as they are.
    const TDateTime limit = Clock::now().addMSecs(-120LL * 60 * 1000);
    // Over the whole table in ranges, as the marks of a full synchronisation: the scan finds
    // nothing on most runs but would hold the file for a fifth of a second on 100,000 entries.
    static const char* const releases[][2] = {
        {"Z_Praesenzzeit", "  set  gesperrt = 0, komplett = 0, Owner = 1  where (gesperrt + komplett) > 0 and ZPZ_MUTDAT < :mutdat and  Mandant_ID = "},
        {"Z_ERFASSUNG", "  set  gesperrt = 0, komplett = 0, Owner = 1  where (gesperrt + komplett) > 0 and ZER_MUTDAT < :mutdat and  Mandant_ID = "},
    };
    for (const auto& release : releases)
        InAbschnitten(QStringLiteral(" update "), QString::fromLatin1(release[0]), QString::fromLatin1(release[1]) + tenant,
                      [&](DbQuery& q) { q.paramByName(QStringLiteral("mutdat")).setAsDateTime(limit); });
    // The sum of the attendance rows' marks and the time entries' owner markers; the entries,
    // the long part, added up range by range.
    qint64 summe = 0;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select sum(Anzahl) as Anzahl from(  select Owner as Anzahl from  Z_PRAESENZZEIT         where gesperrt = 0 and komplett = 0 and Mandant_ID = ")
                  + tenant + QStringLiteral(" union all ") + QStringLiteral(" select 1 as Anzahl from  Z_PRAESENZZEIT ")
                  + QStringLiteral("        where gesperrt = 0 and komplett = 0 and CloudStatus = 0 and owner = 0  and Mandant_ID = ")
                  + tenant + QStringLiteral(" union all ") + QStringLiteral(" select 0 as Anzahl ") + QStringLiteral(" ) "));
        q->open();
        if (!q->eof())
            summe = q->fieldByName(QStringLiteral("Anzahl")).asLargeInt();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: wartende Präsenzzeiten zählen"));
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: wartende Präsenzzeiten zählen"), QStringLiteral("es gilt: nichts hochzuladen"));
        return false;
    }
    const bool gelesen = InAbschnitten(QStringLiteral(" select sum(Owner) as Anzahl from "), QStringLiteral("Z_ERFASSUNG"),
                                       QStringLiteral("        where gesperrt = 0 and komplett = 0  and Mandant_ID = ") + tenant
                                           + QStringLiteral("        AND (ZER_ZKA <> '' or ZER_Type = 9) "),
                                       {}, [&](DbQuery& q) {
                                           q.open();
                                           if (!q.eof())
                                               summe += q.fieldByName(QStringLiteral("Anzahl")).asLargeInt();
                                       });
    // The team links wait to go up as well: a link ended on its own (an attendance record's group
    // dissolved, its records kept) goes with the next run, not only once a record is marked.
    bool linksGelesen = true;
    for (const char* links : {"Moravel_Team", "Moravel_TeamZPZ"}) {
        try {
            auto q = NeueLokaleQuery();
            q->setSql(QStringLiteral(" select count(*) from ") + QLatin1String(links) + QStringLiteral(" where Owner = 1 and Mandant_ID = ")
                      + tenant);
            q->open();
            if (!q->eof())
                summe += q->field(0).asLargeInt();
            LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: wartende Teamverknüpfungen zählen (%1)").arg(QLatin1String(links)));
        } catch (const std::exception&) {
            LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: wartende Teamverknüpfungen zählen (%1)").arg(QLatin1String(links)), QStringLiteral("es gilt: nichts hochzuladen"));
            linksGelesen = false;
        }
    }
    // Each marked row counts one; one that waits after the server refused it is no work yet.
    const QString eigene = ZeilenSchluessel(FmandantID, QString());
    for (const auto& [tabelle, markiert] : {
             std::pair{"Z_PRAESENZZEIT", " select count(*) from Z_PRAESENZZEIT where (Owner = 1 or CloudStatus = 0) and gesperrt = 0 "
                                         " and komplett = 0 and Mandant_ID = :Mandant_ID and ZPZ_ID = :ID "},
             std::pair{"Z_ERFASSUNG", " select count(*) from Z_ERFASSUNG where Owner = 1 and gesperrt = 0 and komplett = 0 "
                                      " and (ZER_ZKA <> '' or ZER_Type = 9) and Mandant_ID = :Mandant_ID and ZER_ID = :ID "},
         }) {
        const QString sql = QString::fromLatin1(markiert);
        for (const QString& k : WartendeZeilen(QString::fromLatin1(tabelle), [&](const QString& zeile) {
                 return ZeileNochMarkiert(sql, zeile, [](DbParam& p, const QString& id) { p.setAsInteger(id.toInt()); });
             }))
            summe -= k.startsWith(eigene) ? 1 : 0;
    }
    // A link's own key is its MobileID and group ("-2000:{...}"), as the upload names it.
    for (const char* links : {"Moravel_Team", "Moravel_TeamZPZ"}) {
        const QString sql = QStringLiteral(" select count(*) from ") + QLatin1String(links)
            + QStringLiteral(" where Owner = 1 and Mandant_ID = :Mandant_ID and MVT_GUID = substr(:ID, instr(:ID, ':') + 1) "
                             " and MVT_MobileID = cast(substr(:ID, 1, instr(:ID, ':') - 1) as integer) ");
        for (const QString& k : WartendeZeilen(QString::fromLatin1(links), [&](const QString& zeile) {
                 return ZeileNochMarkiert(sql, zeile, [](DbParam& p, const QString& id) { p.setAsString(id); });
             }))
            summe -= k.startsWith(eigene) ? 1 : 0;
    }
    return gelesen && linksGelesen && summe > 0;
}

bool TDatenAusCloudThread::ZeileNochMarkiert(const QString& sql, const QString& zeile,
                                             const std::function<void(DbParam&, const QString&)>& bindeSchluessel)
{
    const qsizetype trenner = zeile.indexOf(QLatin1Char(':'));
    try {
        auto q = NeueLokaleQuery();
        q->setSql(sql);
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(zeile.left(trenner).toInt());
        bindeSchluessel(q->paramByName(QStringLiteral("ID")), zeile.mid(trenner + 1));
        q->open();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: zurückgestellte Zeile nachsehen"));
        return !q->eof() && q->field(0).asInteger() > 0;
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: zurückgestellte Zeile nachsehen"), QStringLiteral("sie gilt als markiert, ihre Pause bleibt"));
        return true;
    }
}

bool TDatenAusCloudThread::FotosZuUebertragen()
{
    if (Terminated() || FMandantStatus == 2)
        return false;
    const QString tenant = QString::number(FmandantID);
    // A photo of an entry not yet numbered names it by the entry's own local id, and takes the
    // server's id with the entry when the download gives it one (see neuNummerieren): MobileID
    // repeats from day to day and from device to device, so it links no photo by itself. A photo
    // whose entry is no longer on the device waits for no id and goes without one.
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" update Moravel_Fotos set PIC_ZER_ID = 0 where Owner in (1, 2) and PIC_ZER_ID < 0 and Mandant_ID = ") + tenant
                  + QStringLiteral(" and not exists (select 1 from Z_ERFASSUNG z where z.Mandant_ID = Moravel_Fotos.Mandant_ID "
                                   " and z.ZER_ID = Moravel_Fotos.PIC_ZER_ID and z.MobileID = Moravel_Fotos.MobileID) "));
        q->execSql();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: Fotos ohne Eintrag freigeben"));
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: Fotos ohne Eintrag freigeben"), QStringLiteral("sie warten weiter auf ihren Eintrag"));
    }
    try {
        const std::vector<CloudThread::Row> sendbar = SendbareFotos();
        // A photo that waits after the server refused it is no work yet.
        const bool zuSenden = int(sendbar.size()) - WartendeFotos(sendbar) > 0;
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: sendbare Fotos lesen"));
        return zuSenden;
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: sendbare Fotos lesen"), QStringLiteral("es gilt: keine hochzuladen"));
        return false;
    }
}

bool TDatenAusCloudThread::PlanungZuUebertragen()
{
    if (Terminated() || !FPlanungAktiv)
        return false;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select sum(a) a from (  select sum(Owner) a from Planung   union all  select sum(Owner) a from Planung_team  union all  select sum(Owner) a from Planung_TEAMPersonal  union all  select 0 as a ) "));
        q->open();
        qint64 summe = q->eof() ? 0 : q->fieldByName(QStringLiteral("a")).asLargeInt();
        q.reset();
        // A job, team or member that waits after the server refused it is no work yet.
        for (const auto& [tabelle, markiert] : {
                 std::pair{"Planung", " select count(*) from Planung where Owner = 1 and Mandant_ID = :Mandant_ID and MPL_GUID = :ID "},
                 std::pair{"Planung_Team", " select count(*) from Planung_Team where Owner = 1 and Mandant_ID = :Mandant_ID and MTM_GUID = :ID "},
                 std::pair{"Planung_TeamPersonal", " select count(*) from Planung_TeamPersonal where Owner = 1 and Mandant_ID = :Mandant_ID "
                                                   " and MTP_GUID_Team || '-' || MTP_LPE_ID = :ID "},
             }) {
            const QString sql = QString::fromLatin1(markiert);
            summe -= WartendeZeilen(QString::fromLatin1(tabelle), [&](const QString& zeile) {
                         return ZeileNochMarkiert(sql, zeile, [](DbParam& p, const QString& schluessel) { p.setAsString(schluessel); });
                     }).size();
        }
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: wartende Planungsdaten zählen"));
        return summe > 0;
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: wartende Planungsdaten zählen"), QStringLiteral("es gilt: nichts hochzuladen"));
        return false;
    }
}

void TDatenAusCloudThread::EntsperrePraesenzzeiten()
{
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" update Z_Praesenzzeit  set gesperrt = 0  where gesperrt = 1 and mandant_id = ")
                  + QString::number(FmandantID) + QStringLiteral(" and ZPZ_MutDat < :mutdat "));
        q->paramByName(QStringLiteral("mutdat")).setAsDateTime(Clock::now().addMSecs(-60000));
        q->execSql();
        LastingFailureLog::succeeded(QStringLiteral("Synchronisationsprüfung: Präsenzzeiten entsperren"));
    } catch (const std::exception&) {
        LastingFailureLog::caught(QStringLiteral("Synchronisationsprüfung: Präsenzzeiten entsperren"), QStringLiteral("sie bleiben gesperrt bis zum nächsten Durchgang"));
    }
}
