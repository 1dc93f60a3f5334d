// The body of a sync thread: one synchronisation run.

#include "TDatenAusCloudThread.h"
#include "FailureText.h"

#include "DbError.h"
#include "SyncStatements.h"

#include "Clock.h"
#include "DbConnection.h"
#include "LocalSchema.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteDataset.h"

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// Leading and trailing characters up to the space removed, as the server's names are compared.
QString trimControl(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}
}

const QStringList& TDatenAusCloudThread::SyncTabellen()
{
    static const QStringList tables = {
        QStringLiteral("A_Adressen"), QStringLiteral("A_Personal"), QStringLiteral("M_Materialpreise"),
        QStringLiteral("M_Material"), QStringLiteral("P_Projekt"), QStringLiteral("P_Projektphasen"),
        QStringLiteral("P_PROJEKTPHASEN_DETAIL"), QStringLiteral("Planung"), QStringLiteral("Planung_Team"),
        QStringLiteral("Planung_TeamPersonal"), QStringLiteral("Moravel_Fotos"), QStringLiteral("Moravel_Gruppen"),
        QStringLiteral("Moravel_GruppenKA"), QStringLiteral("Moravel_GruppenKS"), QStringLiteral("Moravel_GruppenTeam"),
        QStringLiteral("Moravel_User"), QStringLiteral("R_KAUFTRAG"), QStringLiteral("R_KWERKAUFTRAG"),
        QStringLiteral("Z_ERFASSUNG"), QStringLiteral("Z_KOSTENART"), QStringLiteral("Z_KOSTENSTELLE"),
        QStringLiteral("Z_PRAESENZZEIT"), QStringLiteral("Moravel_Filter"), QStringLiteral("Moravel_Team"),
        QStringLiteral("Moravel_TeamZPZ"),
    };
    return tables;
}

const QStringList& TDatenAusCloudThread::PlanungsTabellen()
{
    static const QStringList tables = {QStringLiteral("Planung"), QStringLiteral("Planung_Team"), QStringLiteral("Planung_TeamPersonal")};
    return tables;
}

void TDatenAusCloudThread::Synchronisiere()
{
    try {
        // 1. The tenant's keys must match the server's check value. A check whose statement fails
        // (or that still waits after such a failure) waits as a failed step does and ends the run
        // with its end reported: nothing goes up with keys that were not checked, and the window
        // checks again without starting a run at once.
        bool schluesselPassen = true;
        if (!FuehreSchrittAus(SyncSchritt::Schluesselpruefung, [&] { schluesselPassen = PruefeCrypto(); })) {
            if (!Terminated()) {
                FAktuellerSyncStatus = TSyncStatus::SyncUpdateFertig;
                SendThreadStatus();
            }
            return;
        }
        if (!schluesselPassen) {
            if (!Terminated()) {
                FAktuellerSyncStatus = TSyncStatus::SyncCryptoError;
                SendThreadStatus();
            }
            return;
        }
        // 2. Start values.
        const TDateTime serverStamp = GibServerZeitstempel();
        FStartVonTimeStamp = GibStartZeitstempel(false);
        FIstFullsync = FStartVonTimeStamp.date().year() <= 2000;
        FbIstNeustart = IstNeustartAusstehend();

        // 3. Progress total and the preparation of a full resynchronisation.
        if (FbIstNeustart) {
            FIFortschritt = InternalLeseINT(QStringLiteral("SyncFortschritt"), 0);
            if (FIFortschritt == 0)
                FIFortschritt = ZaehleServerAenderungen();
        } else {
            FIFortschritt = ZaehleServerAenderungen();
            // Marks that no download of this run would clear are not set.
            if (FIstFullsync && !Terminated() && !SchrittWartet(FmandantID, SyncSchritt::Download)) {
                // First the tenant's last complete download goes back to the start, so the marks
                // are known as this device's own until a download completes (and dates it anew):
                // they are no word of the server on the users, whatever stops the run meanwhile.
                // Without that date the marks would read as the server's word: none are set, and
                // what the server no longer has stays on the device this time.
                if (LastSyncDateSET(CloudThread::StartDerZeit))
                    MarkiereAlleTabellenGeloescht();
                else if (!Terminated())
                    qWarning().noquote() << QStringLiteral("Synchronisation: Neu laden von Mandant %1: das Datum des letzten vollständigen "
                                                           "Downloads ließ sich nicht zurücksetzen. Es wird nichts zum Entfernen markiert; "
                                                           "was der Server nicht mehr hat, bleibt diesmal auf dem Gerät.")
                                                .arg(FmandantID);
                SetzeSyncFortschrittZurueck(true);
                SetzeSyncVersion(0);
                FStartFromSyncVersion = 0;
                if (FPlanungAktiv)
                    InternalSchreibeINT(QStringLiteral("SyncVersionPlanung"), 0);
            }
        }
        FIFortschrittSTART = FIFortschritt;

        auto wait = [this] {
            WarteBisInternetWiederDa();
            return !Terminated();
        };
        auto report = [this](TSyncStatus s) {
            if (Terminated())
                return;
            FAktuellerSyncStatus = s;
            SendThreadStatus();
        };

        // Each step below runs through FuehreSchrittAus: a step that fails does not end the run,
        // and one still waiting after a failure is left out of it; the other steps do their work
        // either way. The download is one step from end to end: its parts clear each other's
        // deletion marks.
        // 4. Download of what changed on the server.
        const bool downloadFertig = FuehreSchrittAus(
            SyncSchritt::Download,
            [&] {
                InternalSchreibeINT(QStringLiteral("BinAmSynchen"), 1);
                MeldeFortschritt(true);
                if (!Terminated())
                    LadeMandantEinstellungen();
                report(TSyncStatus::SyncEinstellungen);
                if (wait())
                    LadePraesenzzeiten();
                if (wait())
                    LadeZeiten();
                // A part that did not come whole (noted by it) leaves the marks and the stamps for
                // the run that completes the download: nothing is purged for rows that did not come.
                if (!Terminated()) {
                    if (!SchrittFehlerBisher()) {
                        LoescheGeloeschteZeilen(QStringLiteral("Z_Erfassung"));
                        LoescheGeloeschteZeilen(QStringLiteral("Z_Praesenzzeit"));
                    }
                    report(TSyncStatus::SyncZeiten);
                }
                if (wait())
                    LadeStammdaten();
                if (wait())
                    LadeMaterial();
                if (wait())
                    LadeMaterialpreise();
                if (!Terminated() && !SchrittFehlerBisher()) {
                    LastSyncTimeStampSET(serverStamp);
                    LastSyncDateSET(Clock::now());
                }
            },
            // A run that continues an interrupted or failed download repeats it from the stored
            // stamps, and a downloaded row the device refused is tried again once its pause is over.
            [&] { return serverStamp.toMSecs() != FStartVonTimeStamp.toMSecs() || FbIstNeustart || DownloadZeilenFaellig(); });

        // 5. Upload of finished records (the test also releases stale locks); each kind goes
        // whether the one before it went or not.
        FuehreSchrittAus(
            SyncSchritt::Upload,
            [&] {
                if (wait())
                    Teilschritt([this] { SendeTeamZPZ(); });
                if (wait())
                    Teilschritt([this] { SendePraesenzzeiten(); });
                if (wait())
                    Teilschritt([this] { SendeTeamZER(); });
                if (wait())
                    Teilschritt([this] { SendeZeiten(); });
                report(TSyncStatus::SyncZeiten);
            },
            [&] { return ZeitenZuUebertragen(); });

        // 6. Photos.
        FuehreSchrittAus(
            SyncSchritt::Fotos, [&] {
                if (wait())
                    LadeFotosHoch();
            },
            [&] { return FotosZuUebertragen(); });

        // 7. Planning.
        FuehreSchrittAus(SyncSchritt::Planung, [&] { SynchronisierePlanung(); }, [&] { return FPlanungAktiv; });

        // 8. Purges.
        if (!Terminated())
            LoescheAlteZeiten();
        if (!Terminated())
            LoescheEntwuerfe();

        // 9. Day dump.
        FuehreSchrittAus(
            SyncSchritt::TagesDump, [&] {
                if (wait())
                    TagesDumpHochladen();
            },
            [&] { return TagesDumpAusstehend(); });

        // 10.-12. The end of a complete run. A download that failed or waits leaves the marks,
        // the restart flags and "BinAmSynchen" for the run that completes it; the end is reported
        // all the same, so the window starts checking again.
        if (!Terminated() && downloadFertig)
            LoescheAlleGeloeschtenZeilen();
        if (!Terminated() && downloadFertig)
            SetzeSyncFortschrittZurueck(false);
        if (!Terminated()) {
            if (downloadFertig)
                InternalSchreibeINT(QStringLiteral("BinAmSynchen"), 0);
            report(TSyncStatus::SyncUpdateFertig);
        }
    } catch (const std::exception&) {
        // A failure outside the steps (they do not throw on): the bookkeeping stays as far as it
        // got, so the next run continues; the end is reported all the same, so the window starts
        // checking again instead of waiting for good.
        if (!Terminated()) {
            FAktuellerSyncStatus = TSyncStatus::SyncUpdateFertig;
            SendThreadStatus();
        }
    }
}

bool TDatenAusCloudThread::PruefeCrypto()
{
    QString name = InternalLeseTXT(QStringLiteral("Firma_Name"), QString());
    QString check;
    if (!VerbindeRemoteDB())
        return true; // no check while offline
    {
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::CryptoPruefung));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->open();
        if (!r->eof()) {
            const QString serverName = trimControl(r->field(QStringLiteral("Mandant_Firma")).asString());
            if (serverName != name) {
                InternalSchreibeTXT(QStringLiteral("Firma_Name"), serverName);
                try {
                    auto q = NeueLokaleQuery();
                    q->setSql(QStringLiteral(" update MandantenLogIn  set FirmaName  = :firma where FirmaPin = :Pin "));
                    q->paramByName(QStringLiteral("firma")).setAsString(serverName);
                    q->paramByName(QStringLiteral("Pin")).setAsInteger(FMandantPIN);
                    q->execSql();
                } catch (const std::exception&) {
                    FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::PruefeCrypto: fehlgeschlagen, es bleibt beim bisherigen Stand"));
                }
                name = serverName;
            }
            check = r->field(QStringLiteral("Mandant_CryptoCheck")).asString();
        }
    }
    if (!FCrypto)
        return false;
    if (check != name)
        return FCrypto->Entschluesseln(check) == name;
    return FCrypto->GetSummeKeyValues() == 0;
}

TDateTime TDatenAusCloudThread::GibStartZeitstempel(bool ausMandantenLogIn)
{
    try {
        auto q = NeueLokaleQuery();
        if (ausMandantenLogIn) {
            q->setSql(QStringLiteral("select SyncTimeStamp as s from MandantenLogIn where MandantID = :MandantID limit 1"));
            q->paramByName(QStringLiteral("MandantID")).setAsInteger(FmandantID);
        } else {
            q->setSql(QStringLiteral("select max(ZeitStempel) as s from SyncFortschritt where Mandant_ID = :Mandant_ID"));
            q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
        }
        q->open();
        if (q->eof())
            return CloudThread::StartDerZeit;
        return TextZuDatum(q->fieldByName(QStringLiteral("s")).asString(), CloudThread::StartDerZeit);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::GibStartZeitstempel: fehlgeschlagen, es gilt CloudThread::StartDerZeit"));
        return CloudThread::StartDerZeit;
    }
}

int TDatenAusCloudThread::ZaehleServerAenderungen()
{
    if (!VerbindeRemoteDB() || Terminated())
        return 0;
    try {
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::ServerAenderungen));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->setDateTime(QStringLiteral("MUTTimeStamp"), FStartVonTimeStamp);
        r->open();
        return r->eof() ? 0 : r->field(QStringLiteral("Anzahl")).asInteger();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::ZaehleServerAenderungen: fehlgeschlagen, es gilt 0"));
        return 0;
    }
}

void TDatenAusCloudThread::LadeMandantEinstellungen()
{
    if (Terminated() || !VerbindeRemoteDB())
        return;
    try {
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::MandantEinstellungen));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->open();
        if (r->eof())
            return;
        InternalSchreibeINT(QStringLiteral("MaxAlterDerZeiten"), r->field(QStringLiteral("Mandant_MaxAlterZeiten")).asInteger());
        InternalSchreibeINT(QStringLiteral("BarcodeScanAktiv"), r->field(QStringLiteral("Mandant_BarcodeScanAktiv")).asInteger());
        const int planung = r->field(QStringLiteral("Mandant_PlanungAktiv")).asInteger();
        InternalSchreibeINT(QStringLiteral("PlanungAktiv"), planung);
        FPlanungAktiv = planung == 1;
        const int serverVersion = r->field(QStringLiteral("Mandant_ServerVersion")).asInteger();
        if (InternalLeseINT(QStringLiteral("ServerVersion"), 0) != serverVersion) {
            InternalSchreibeINT(QStringLiteral("ServerVersion"), serverVersion);
            InternalSchreibeINT(QStringLiteral("ServerVersionINFO"), 0);
        }
    } catch (const std::exception& e) {
        // The settings stay as they were; the download goes on and, failed, asks again.
        MerkeSchrittFehler(DbError::logText(e));
    }
}

void TDatenAusCloudThread::MeldeFortschritt(bool forced)
{
    if (!forced && FIFortschritt >= FIFortschrittSTART)
        return;
    InternalSchreibeINT(QStringLiteral("SyncFortschritt"), FIFortschritt);
    FIFortschrittSTART = FIFortschritt;
    if (Terminated())
        return;
    FAktuellerSyncStatus = TSyncStatus::SyncFortschritt;
    SendThreadStatus();
}

void TDatenAusCloudThread::MeldeNeustart()
{
    InternalSchreibeINT(QStringLiteral("SyncFortschritt"), FIFortschritt);
    if (Terminated())
        return;
    FAktuellerSyncStatus = TSyncStatus::SyncRestart;
    SendThreadStatus();
    // The run ends here, as the window ends it on this report: finishing it would clear the
    // restart flags and the rest of the rows would never come. The remaining tables of the
    // current step still get their flags; the next run continues from the stored stamps.
    Terminate();
}

void TDatenAusCloudThread::MarkiereTabelleGeloescht(const QString& table, bool nurAufServer, bool nurOhneLokaleAenderung)
{
    // Only the fixed table names ever reach the statement text.
    if (!SyncTabellen().contains(table, Qt::CaseInsensitive))
        return;
    QString bedingung = QStringLiteral(" where Mandant_ID = ") + QString::number(FmandantID);
    if (nurOhneLokaleAenderung)
        bedingung += QStringLiteral(" AND Owner = 0 ");
    if (nurAufServer)
        bedingung += QStringLiteral(" AND CloudStatus > 0 ");
    InAbschnitten(QStringLiteral(" Update "), table, QStringLiteral(" Set FlagGeloescht = 1") + bedingung);
}

bool TDatenAusCloudThread::InAbschnitten(const QString& kopf, const QString& table, const QString& rest,
                                         const std::function<void(DbQuery&)>& binde, const std::function<void(DbQuery&)>& lies)
{
    // One statement over a whole table holds the file for as long as it takes (half a second on
    // 100,000 entries), and the window's reads wait behind it. Ranges of row numbers keep every
    // hold short, and each range's query hands the file back when it is freed. A failure is
    // ignored, as it is for the whole statement. NOT INDEXED keeps the planner on the row numbers:
    // by the tenant's key every range would read the whole table again.
    std::int64_t first = 0, last = -1;
    try {
        auto q = NeueLokaleQuery();
        // Each in its own select: SQLite looks up a lone min() or max() of the row number at the
        // table's ends, but scans the whole table for the two together.
        q->setSql(QStringLiteral("SELECT (SELECT min(rowid) FROM ") + table + QStringLiteral("), (SELECT max(rowid) FROM ") + table
                  + QStringLiteral(")"));
        q->open();
        if (q->eof() || q->field(0).isNull())
            return true;
        first = q->field(0).asLargeInt();
        last = q->field(1).asLargeInt();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::InAbschnitten: fehlgeschlagen, es gilt false"));
        return false;
    }
    bool ok = true;
    const QString sql = kopf + table + QStringLiteral(" NOT INDEXED") + rest + QStringLiteral(" AND rowid BETWEEN :RowVon AND :RowBis");
    // Under the rollback journal every commit waits for the disk whatever its size: only in the
    // write-ahead log does a range's time follow its rows.
    const bool anpassen = Fcon_sqlite && Fcon_sqlite->isWriteAheadLog();
    std::int64_t zeilen = anpassen ? AbschnittZeilenStart : AbschnittZeilenFest;
    for (std::int64_t von = first; von <= last;) {
        // A wait for the window's hold counts too: a busy window only makes the ranges smaller.
        const auto start = std::chrono::steady_clock::now();
        try {
            auto q = NeueLokaleQuery();
            q->setSql(sql);
            if (binde)
                binde(*q);
            q->paramByName(QStringLiteral("RowVon")).setAsLargeInt(von);
            q->paramByName(QStringLiteral("RowBis")).setAsLargeInt(von + zeilen - 1);
            if (lies)
                lies(*q);
            else
                q->execSql();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::InAbschnitten: fehlgeschlagen, es gilt als nicht gelungen"));
            ok = false;
        }
        von += zeilen;
        if (!anpassen)
            continue;
        const auto dauer = std::chrono::steady_clock::now() - start;
        if (dauer > std::chrono::milliseconds(HaltMs))
            zeilen = std::max<std::int64_t>(AbschnittZeilenMin, zeilen / 2);
        else if (dauer < std::chrono::milliseconds(HaltMs) / 4)
            zeilen = std::min<std::int64_t>(AbschnittZeilen, zeilen * 2);
    }
    return ok;
}

void TDatenAusCloudThread::MarkiereAlleTabellenGeloescht()
{
    for (const QString& t : SyncTabellen()) {
        // The planning is not marked: its own step runs apart from the download and may fail or
        // wait, and the purge at the end would then empty the jobs and teams until it next went
        // through. Its clean-up by the server's complete key list removes what the server no
        // longer has, in this run or the next one that gets the list.
        if (PlanungsTabellen().contains(t, Qt::CaseInsensitive))
            continue;
        // Records changed or deleted on this device wait for the upload of this same run: marked,
        // the download would keep the local change and the purge delete it before it was sent.
        if (t.compare(QLatin1String("Z_ERFASSUNG"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("Z_PRAESENZZEIT"), Qt::CaseInsensitive) == 0)
            MarkiereTabelleGeloescht(t, true, true);
        else {
            // Every other table the device writes (photos, team links) keeps what
            // waits for upload too: a photo that could not go in this run goes in a later one.
            const TableDef* def = findLocalTable(t);
            MarkiereTabelleGeloescht(t, false, def && findLocalColumn(*def, QStringLiteral("Owner")));
        }
    }
}

void TDatenAusCloudThread::LoescheGeloeschteZeilen(const QString& table)
{
    if (!SyncTabellen().contains(table, Qt::CaseInsensitive))
        return;
    InAbschnitten(QStringLiteral(" delete from "), table, QStringLiteral(" where FlagGeloescht = 1")
                             + QStringLiteral(" AND Mandant_ID = ") + QString::number(FmandantID));
}

void TDatenAusCloudThread::LoescheAlleGeloeschtenZeilen()
{
    for (const QString& t : SyncTabellen())
        LoescheGeloeschteZeilen(t);
}

void TDatenAusCloudThread::SetzeSyncFortschrittZurueck(bool vollstaendig)
{
    const QString tenant = QString::number(FmandantID);
    try {
        auto q = NeueLokaleQuery();
        if (vollstaendig)
            q->setSql(QStringLiteral(" update SyncFortschritt  set ZeitStempel = '") + DatumZuText(CloudThread::StartDerZeit)
                      + QStringLiteral("'") + QStringLiteral(" Where Mandant_ID = ") + tenant);
        else
            q->setSql(QStringLiteral(" update SyncFortschritt  set IstNeustart = 0  Where Mandant_ID = ") + tenant);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SetzeSyncFortschrittZurueck: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}

void TDatenAusCloudThread::LoescheAlteZeiten()
{
    if (Terminated())
        return;
    const int days = InternalLeseINT(QStringLiteral("MaxAlterDerZeiten"), 60);
    const TDateTime limit = Clock::now().addDays(-static_cast<double>(days)).dateOnly();
    // Old rows go from every tenant of the file, but a row the server has not got yet stays until
    // it was sent: its owner marker or its status says so. In ranges, as every scan of the tables.
    static const char* const statements[][2] = {
        {"Z_Erfassung", "  where ZER_Datum < :datum  and Owner = 0 and CloudStatus > 0 "},
        {"Z_Praesenzzeit", "  where ZPZ_Datum < :datum  and Owner = 0 and CloudStatus > 0 "},
    };
    for (const auto& sql : statements)
        InAbschnitten(QStringLiteral(" delete from "), QString::fromLatin1(sql[0]), QString::fromLatin1(sql[1]),
                      [&](DbQuery& q) { q.paramByName(QStringLiteral("datum")).setAsDateTime(limit); });
}

void TDatenAusCloudThread::LoescheEntwuerfe()
{
    InAbschnitten(QStringLiteral("delete from "), QStringLiteral("Z_ERFASSUNG"),
                  QStringLiteral("\n"
                                 "where Z_ERFASSUNG.gesperrt = 0 and\n"
                                 "      Z_ERFASSUNG.komplett = 0 and\n"
                                 "      Z_ERFASSUNG.CloudStatus = 0 and\n"
                                 "      Z_ERFASSUNG.Owner = 0"));
}

bool TDatenAusCloudThread::LastSyncDateSET(TDateTime dt)
{
    if (Terminated())
        return false;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" Update Mandantenlogin  SET LastSyncDate = :LastSyncDate  where mandantid = :mandantid "));
        q->paramByName(QStringLiteral("LastSyncDate")).setAsString(DatumZuText(dt));
        q->paramByName(QStringLiteral("mandantid")).setAsInteger(FmandantID);
        q->execSql();
        return q->rowsAffected() > 0;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::LastSyncDateSET: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        return false;
    }
}

void TDatenAusCloudThread::SetzeSyncVersion(int value)
{
    InternalSchreibeINT(QStringLiteral("SYNCVERSION"), value);
}
