// Two steps of a run: the photos recorded on the device (file to the FTP server, then the row to
// the remote database, then the local row takes the server's id), and the day dump.
//
// A photo's row reaches the server only after its file arrived, so the server never lists a
// picture it does not have. A photo that could not be sent stays pending, and the photo step
// notes the failure, so it waits before it tries again like any failing step of the run (one
// minute, doubled up to an hour): a server that fails the files does not make check and run
// alternate without end. A photo whose file the FTP server refuses by itself (its name), or whose
// row the remote database refuses, waits alone with a pause of its own, as a refused record does,
// and the other photos go. A photo whose file arrived and whose row did not keeps Owner 2 until
// its row goes: its file is not sent again, not even by a program started anew.
//
// Each file travels on a thread of its own while the step reads the next picture and books the
// previous photo's row, so the time of the step is about that of its transfers: one transfer at a
// time, the FTP session used by one thread at a time.

#include "TDatenAusCloudThread.h"
#include "FailureText.h"

#include "DbError.h"
#include "SyncStatements.h"

#include "Clock.h"
#include "DbConnection.h"
#include "Tdm.h"
#include "platform/net/FtpUploader.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteDataset.h"

#include <QDebug>
#include <QFileInfo>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// Rows the photo step can send: a plain file name (no folder part, no line break, which would end
// an FTP command early), and a picture (JPEG or PNG, see IstBild). Others stay on the device as
// they are and do not count as waiting.
const char* const kSendbar =
    " Owner in (1, 2) and PIC_ZER_ID >= 0 and typeof(PIC_Bild) = 'blob' "
    " and PIC_BildName <> '' and PIC_BildName not in ('.', '..') "
    " and instr(PIC_BildName, '/') = 0 and instr(PIC_BildName, char(92)) = 0 "
    " and instr(PIC_BildName, char(13)) = 0 and instr(PIC_BildName, char(10)) = 0 ";

// Whether the first bytes of a blob are those of a JPEG or PNG picture. Read apart, by the blob's
// first bytes alone: a test in the statement (substr of the blob) would read every picture whole.
constexpr int kKopfBytes = 8;
bool IstBild(const QByteArray& kopf)
{
    return kopf.startsWith(QByteArrayLiteral("\xFF\xD8\xFF")) || kopf.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1A\n"));
}

// Owner of a photo that waits: 1, or 2 once its file is on the FTP server and only its row waits.
constexpr int kDateiAngekommen = 2;

using CloudThread::Row;
using CloudThread::col;

// A name as a log line can show it: a control character (which a terminal might act on) as "?".
QString LesbarerName(QString name)
{
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return name;
}

// No session with the FTP server (as opposed to a refusal of one file): the step ends.
bool OhneSitzung(const Transfer::Result& r)
{
    return !r.ok && !FtpUploader::isFileRefused(r) && FtpUploader::isConnectionFailure(r);
}

// The transfer of one photo's file on a thread of its own.
class FotoVersand {
public:
    FotoVersand(FtpUploader& ftp, const QString& folder) : m_ftp(ftp), m_folder(folder) {}
    ~FotoVersand() { warte(); }
    FotoVersand(const FotoVersand&) = delete;
    FotoVersand& operator=(const FotoVersand&) = delete;

    // Sends the cache file `datei` under its own name, or, when `bild` holds the picture, the
    // picture as the file `name`. The picture is let go with the transfer.
    void starte(const QString& datei, const QString& name, QByteArray bild)
    {
        warte();
        m_thread = std::thread([this, datei, name, bild = std::move(bild)]() mutable {
            try {
                m_result = bild.isEmpty() ? m_ftp.store(m_folder, datei, true) : m_ftp.store(m_folder, name, bild, true);
            } catch (const std::exception& e) {
                m_result = Transfer::Result();
                m_result.error = FailureText::forLog(e);
            }
            bild = QByteArray();
        });
    }
    // The result of the transfer started last, once it has ended.
    Transfer::Result warte()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }

private:
    FtpUploader& m_ftp;
    const QString m_folder;
    std::thread m_thread;
    Transfer::Result m_result;
};

}

std::vector<CloudThread::Row> TDatenAusCloudThread::SendbareFotos()
{
    std::vector<Row> rows;
    auto q = NeueLokaleQuery();
    q->setSql(QStringLiteral(" select PIC_ID, PIC_BildName, PIC_ObjTyp, PIC_ObjID, PIC_TimeStamp, PIC_User, MobileID, PIC_ZER_ID, Owner, "
                             " rowid from Moravel_Fotos where Mandant_ID = ")
              + QString::number(FmandantID) + QStringLiteral(" and ") + QString::fromLatin1(kSendbar));
    q->open();
    QByteArray kopf;
    for (Row& row : q->fetchAll()) {
        // Read while the query holds the file.
        q->connection()->readBlob(FotoTabelle(), QStringLiteral("PIC_Bild"), col(row, QStringLiteral("rowid")).asLargeInt(), kopf,
                                  kKopfBytes);
        if (IstBild(kopf))
            rows.push_back(std::move(row));
    }
    return rows;
}

QString TDatenAusCloudThread::FotoTabelle()
{
    return QStringLiteral("Moravel_Fotos");
}

int TDatenAusCloudThread::WartendeFotos(const std::vector<CloudThread::Row>& sendbar)
{
    QSet<QString> zeilen;
    for (const Row& row : sendbar)
        zeilen.insert(ZeilenSchluessel(FmandantID, QString::number(col(row, QStringLiteral("PIC_ID")).asLargeInt())));
    return int(WartendeZeilen(FotoTabelle(), [&](const QString& zeile) { return zeilen.contains(zeile); }).size());
}

void TDatenAusCloudThread::LadeFotosHoch()
{
    if (Terminated() || FMandantStatus == 2)
        return;
    const QString tenant = QString::number(FmandantID);
    std::vector<Row> rows;
    try {
        // The pictures themselves are read one at a time, when their file is needed.
        rows = SendbareFotos();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::LadeFotosHoch: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        return;
    }
    if (rows.empty())
        return;
    // Without the server, the tenant's folder or an FTP server the photos wait.
    const int pin = VerbindeRemoteDB() ? GibFirmaPin() : 0;
    FtpUploader ftp;
    if (pin == 0 || !ftp.isConfigured()) {
        MerkeSchrittFehler(pin == 0 ? QStringLiteral("Fotos: keine PIN des Mandanten (Datenbank des Servers nicht erreicht "
                                                     "oder keine gespeicherte Anmeldung)")
                                    : QStringLiteral("Fotos: kein FTP-Server eingerichtet"));
        return;
    }

    // The row of a photo whose file is on the server: the remote row, then the local row takes
    // the server's id. A row the server refuses waits alone; one without an answer is the step's.
    auto sendeZeile = [&](const Row& row, const QString& zeile, bool dateiGeradeAngekommen) {
        const std::int64_t alteId = col(row, QStringLiteral("PIC_ID")).asLargeInt();
        const QString foto = QStringLiteral("Foto \"%1\": ").arg(LesbarerName(col(row, QStringLiteral("PIC_BildName")).asString()));
        std::int64_t neueId = 0;
        bool abgelehnt = false;
        QString fehler = QStringLiteral("die Datenbank des Servers ist nicht erreichbar");
        if (VerbindeRemoteDB()) {
            try {
                auto r = NeuesRemoteDataset();
                r->setSql(QString::fromLatin1(SyncStatements::FotoEinfuegen));
                r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
                r->setText(QStringLiteral("PIC_ObjTyp"), col(row, QStringLiteral("PIC_ObjTyp")).asString());
                r->setInt(QStringLiteral("PIC_ObjID"), col(row, QStringLiteral("PIC_ObjID")).asInteger());
                r->setText(QStringLiteral("PIC_BildName"), col(row, QStringLiteral("PIC_BildName")).asString());
                r->setDateTime(QStringLiteral("PIC_TimeStamp"), col(row, QStringLiteral("PIC_TimeStamp")).asDateTime());
                r->setText(QStringLiteral("PIC_User"), col(row, QStringLiteral("PIC_User")).asString());
                r->setInt64(QStringLiteral("MobileID"), col(row, QStringLiteral("MobileID")).asLargeInt());
                r->setInt64(QStringLiteral("PIC_ZER_ID"), col(row, QStringLiteral("PIC_ZER_ID")).asLargeInt());
                r->open();
                if (!r->eof())
                    neueId = r->field(QStringLiteral("ID")).asInt64();
                if (neueId == 0) {
                    ZeileZurueckstellen(FotoTabelle(), zeile, QStringLiteral("vom Server abgelehnt"),
                                        QStringLiteral("er nannte keine Nummer für sie"));
                    abgelehnt = true;
                }
            } catch (const std::exception& e) {
                // One the server refused waits alone (ZeileAbgelehnt says so in the log).
                abgelehnt = ZeileAbgelehnt(FotoTabelle(), zeile, e);
                fehler = FailureText::forLog(e);
            }
        }
        // The local row takes the server's id, or, while its row waits, keeps that its file arrived.
        if (neueId != 0 || dateiGeradeAngekommen) {
            try {
                auto q = NeueLokaleQuery();
                if (neueId != 0) {
                    q->setSql(QStringLiteral(" update Moravel_Fotos  set PIC_ID = :neu, Owner = 0  where PIC_ID = :alt and Mandant_ID = ")
                              + tenant);
                    q->paramByName(QStringLiteral("neu")).setAsLargeInt(neueId);
                } else {
                    q->setSql(QStringLiteral(" update Moravel_Fotos  set Owner = %1  where PIC_ID = :alt and Owner = 1 and Mandant_ID = ")
                                  .arg(kDateiAngekommen)
                              + tenant);
                }
                q->paramByName(QStringLiteral("alt")).setAsLargeInt(alteId);
                q->execSql();
            } catch (const std::exception& e) {
                MerkeSchrittFehler(foto + DbError::logText(e));
                return;
            }
        }
        if (neueId != 0)
            ZeileGelungen(FotoTabelle(), zeile);
        else if (!abgelehnt)
            MerkeSchrittFehler(foto + fehler);
    };

    // What follows the transfer of a photo's file.
    auto nachDerDatei = [&](const Row& row, const QString& zeile, const Transfer::Result& sent) {
        if (sent.ok) {
            sendeZeile(row, zeile, true);
            return;
        }
        // The server is configured (checked above): a name that no address can carry, or that
        // the server refuses to store, is this row's alone; it waits while the others go.
        if (FtpUploader::isFileRefused(sent)) {
            const int sekunden = ZeileZurueckstellen(FotoTabelle(), zeile);
            qWarning().noquote() << QStringLiteral("Foto \"%1\" nicht gesendet: %2 (%3). Es wartet %4 Sekunden bis zum nächsten Versuch.")
                                        .arg(LesbarerName(col(row, QStringLiteral("PIC_BildName")).asString()),
                                             FtpUploader::isNameRefused(sent)
                                                 ? QStringLiteral("sein Name lässt sich nicht an den FTP-Server übergeben")
                                                 : QStringLiteral("der FTP-Server lehnt die Datei unter diesem Namen ab"),
                                             sent.error, QString::number(sekunden));
            return;
        }
        MerkeSchrittFehler(QStringLiteral("Foto \"%1\": %2").arg(LesbarerName(col(row, QStringLiteral("PIC_BildName")).asString()), sent.error));
    };

    FotoVersand versand(ftp, QString::number(pin));
    // The photo whose file is on its way, and its row's key.
    std::optional<std::pair<const Row*, QString>> unterwegs;
    for (const Row& row : rows) {
        if (Terminated())
            break;
        const std::int64_t alteId = col(row, QStringLiteral("PIC_ID")).asLargeInt();
        const QString bildName = col(row, QStringLiteral("PIC_BildName")).asString();
        const QString zeile = ZeilenSchluessel(FmandantID, QString::number(alteId));
        if (ZeileWartet(FmandantID, FotoTabelle(), zeile))
            continue; // refused by the server before: it waits for its own pause
        if (col(row, QStringLiteral("Owner")).asInteger() == kDateiAngekommen) {
            sendeZeile(row, zeile, false);
            continue;
        }
        // A cache file of the window goes as it is; otherwise the picture is read straight into
        // one buffer and sent from it, as the file's content under the file's name.
        const QString datei = GibTempDateiname(bildName);
        QByteArray bild;
        if (!QFileInfo::exists(datei) && (!LiesFoto(alteId, bild) || bild.isEmpty())) {
            MerkeSchrittFehler(QStringLiteral("Foto \"%1\": sein Bild lässt sich nicht aus der lokalen Datei lesen").arg(LesbarerName(bildName)));
            continue;
        }
        if (unterwegs) {
            const Transfer::Result sent = versand.warte();
            // No session with the server: the rows stay pending and the step ends here.
            if (OhneSitzung(sent))
                throw std::runtime_error("FTP: " + sent.error.toStdString());
            versand.starte(datei, QFileInfo(datei).fileName(), std::move(bild));
            if (Terminated())
                break;
            nachDerDatei(*unterwegs->first, unterwegs->second, sent);
        } else {
            versand.starte(datei, QFileInfo(datei).fileName(), std::move(bild));
        }
        unterwegs.emplace(&row, zeile);
    }
    if (!unterwegs)
        return;
    const Transfer::Result sent = versand.warte();
    if (Terminated())
        return;
    if (OhneSitzung(sent))
        throw std::runtime_error("FTP: " + sent.error.toStdString());
    nachDerDatei(*unterwegs->first, unterwegs->second, sent);
}

bool TDatenAusCloudThread::LiesFoto(std::int64_t picId, QByteArray& bild)
{
    // The file is held only for the read (the query's life): the transfer runs without it, so
    // the window can use the file meanwhile.
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select rowid, typeof(PIC_Bild) from Moravel_Fotos where PIC_ID = :PIC_ID and Mandant_ID = ")
                  + QString::number(FmandantID));
        q->paramByName(QStringLiteral("PIC_ID")).setAsLargeInt(picId);
        q->open();
        // Only a blob can hold a picture (the list admits no other value); anything else the
        // row holds by now is no picture to send.
        if (q->eof() || q->field(1).asString() != QLatin1String("blob"))
            return false;
        q->connection()->readBlob(QStringLiteral("Moravel_Fotos"), QStringLiteral("PIC_Bild"), q->field(0).asLargeInt(), bild);
        return true;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::LiesFoto: fehlgeschlagen, es gilt false"));
        return false;
    }
}

TDateTime TDatenAusCloudThread::TagesDumpTag(const QString& text)
{
    // The short date as the window wrote it: day, month and year with the date separator.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return CloudThread::StartDerZeit;
    bool ok[3];
    const int d = parts.at(0).toInt(&ok[0]), m = parts.at(1).toInt(&ok[1]);
    int y = parts.at(2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2])
        return CloudThread::StartDerZeit;
    if (parts.at(2).size() <= 2)
        y += 2000;
    if (!QDate::isValid(y, m, d))
        return CloudThread::StartDerZeit;
    return TDateTime::encode(y, m, d);
}

bool TDatenAusCloudThread::TagesDumpAusstehend()
{
    // A text that names no day after 2000-01-01 stays stored but is no work: the dump step would
    // leave it as it is, and a check that counted it would start a run on every pass.
    const QString text = InternalLeseTXT(QStringLiteral("TagesDumpDatum"), QString());
    return !text.isEmpty() && TagesDumpTag(text).value() > CloudThread::StartDerZeit.value();
}

void TDatenAusCloudThread::TagesDumpHochladen()
{
    if (!VerbindeRemoteDB())
        return;
    const QString text = InternalLeseTXT(QStringLiteral("TagesDumpDatum"), QString());
    if (text.isEmpty())
        return;
    const TDateTime tag = TagesDumpTag(text);
    if (tag.value() <= CloudThread::StartDerZeit.value())
        return;
    int nichtGesendet = 0;
    QString grund;
    try {
        for (const SyncStatements::DumpTexts* d : {&SyncStatements::DumpZeiten(), &SyncStatements::DumpPraesenzzeiten()}) {
            if (Terminated())
                break;
            std::vector<Row> rows;
            {
                // The rows of this tenant only: the dump goes to this tenant's server.
                auto q = NeueLokaleQuery();
                q->setSql(QStringLiteral(" select * from ") + d->localTable + QStringLiteral(" where ") + d->dayColumn
                          + QStringLiteral(" = :Tag and Mandant_ID = ") + QString::number(FmandantID));
                q->paramByName(QStringLiteral("Tag")).setAsDate(tag);
                q->open();
                rows = q->fetchAll();
            }
            for (const Row& row : rows) {
                if (Terminated())
                    break;
                try {
                    auto r = NeuesRemoteDataset();
                    r->setSql(d->insert);
                    for (const QString& c : d->columns) {
                        if (c == QLatin1String("Mandant_ID"))
                            r->setInt(c, FmandantID);
                        else if (c == QLatin1String("ZeitStempel"))
                            r->setDateTime(c, Clock::now());
                        else if (d->integers.contains(c))
                            r->setInt64(c, col(row, c).asLargeInt());
                        else if (d->decimals.contains(c))
                            r->setFloat(c, col(row, c).asFloat());
                        else if (d->dateTimes.contains(c))
                            col(row, c).isNull() ? r->setNull(c) : r->setDateTime(c, col(row, c).asDateTime());
                        else
                            r->setText(c, col(row, c).asString());
                    }
                    r->execute();
                } catch (const std::exception& e) {
                    ++nichtGesendet;
                    if (grund.isEmpty())
                        grund = FailureText::forLog(e);
                }
            }
        }
    } catch (const std::exception& e) {
        grund = FailureText::forLog(e);
        ++nichtGesendet;
    }
    // A dump is tried once: what did not go is said, not sent again.
    if (nichtGesendet > 0)
        qWarning().noquote() << QStringLiteral("Synchronisation: Tagesdump \"%1\" von Mandant %2: %3 Zeilen nicht gesendet (%4). "
                                               "Er wird nicht wiederholt.")
                                    .arg(text, QString::number(FmandantID), QString::number(nichtGesendet), grund);
    InternalSchreibeTXT(QStringLiteral("TagesDumpDatum"), QString());
}
