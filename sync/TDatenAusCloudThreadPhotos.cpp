// Two steps of a run: the photos recorded on the device (file to the FTP server, then the row to
// the remote database, then the local row takes the server's id), and the day dump.
//
// A photo's row reaches the server only after its file arrived, so the server never lists a
// picture it does not have. A photo that could not be sent stays pending, and the photo step
// notes the failure, so it waits before it tries again like any failing step of the run (one
// minute, doubled up to an hour): a server that fails the files does not make check and run
// alternate without end. A photo whose file the server refuses by itself (its name) waits alone
// with a pause of its own, as a refused record does, and the other photos go.

#include "TDatenAusCloudThread.h"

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
#include <stdexcept>

namespace {

// Rows the photo step can send: a picture (JPEG or PNG) under a plain file name (no folder part,
// no line break, which would end an FTP command early). Others stay on the device as they are
// and do not count as waiting.
const char* const kSendbar =
    " and (hex(substr(PIC_Bild, 1, 3)) = 'FFD8FF' or hex(substr(PIC_Bild, 1, 8)) = '89504E470D0A1A0A') "
    " and PIC_BildName <> '' and PIC_BildName not in ('.', '..') "
    " and instr(PIC_BildName, '/') = 0 and instr(PIC_BildName, char(92)) = 0 "
    " and instr(PIC_BildName, char(13)) = 0 and instr(PIC_BildName, char(10)) = 0 ";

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

}

QString TDatenAusCloudThread::FotoSendbarBedingung()
{
    return QString::fromLatin1(kSendbar);
}

QString TDatenAusCloudThread::FotoTabelle()
{
    return QStringLiteral("Moravel_Fotos");
}

int TDatenAusCloudThread::WartendeFotos()
{
    const QString sql = QStringLiteral(" select count(*) from Moravel_Fotos where Owner = 1 and PIC_ZER_ID >= 0 "
                                       " and Mandant_ID = :Mandant_ID and PIC_ID = :ID ")
                        + FotoSendbarBedingung();
    return int(WartendeZeilen(FotoTabelle(), [&](const QString& zeile) {
                   return ZeileNochMarkiert(sql, zeile, [](DbParam& p, const QString& id) { p.setAsLargeInt(id.toLongLong()); });
               }).size());
}

void TDatenAusCloudThread::LadeFotosHoch()
{
    if (Terminated() || FMandantStatus == 2)
        return;
    const QString tenant = QString::number(FmandantID);
    std::vector<Row> rows;
    try {
        // The pictures themselves are read one at a time, when their file is needed.
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select PIC_ID, PIC_BildName, PIC_ObjTyp, PIC_ObjID, PIC_TimeStamp, PIC_User, MobileID, PIC_ZER_ID "
                                 " from Moravel_Fotos  where Owner = 1 and PIC_ZER_ID >= 0 and Mandant_ID = ")
                  + tenant + QString::fromLatin1(kSendbar));
        q->open();
        rows = q->fetchAll();
    } catch (const std::exception&) {
        return;
    }
    if (rows.empty())
        return;
    // Without the server, the tenant's folder or an FTP server the photos wait.
    const int pin = VerbindeRemoteDB() ? GibFirmaPin() : 0;
    FtpUploader ftp;
    if (pin == 0 || !ftp.isConfigured()) {
        MerkeSchrittFehler();
        return;
    }
    const QString folder = QString::number(pin);
    bool alleGesendet = true;
    for (const Row& row : rows) {
        if (Terminated())
            return;
        const std::int64_t alteId = col(row, QStringLiteral("PIC_ID")).asLargeInt();
        const QString bildName = col(row, QStringLiteral("PIC_BildName")).asString();
        const QString zeile = ZeilenSchluessel(FmandantID, QString::number(alteId));
        if (ZeileWartet(FmandantID, FotoTabelle(), zeile))
            continue; // refused by the server before: it waits for its own pause
        const QString datei = GibTempDateiname(bildName);
        Transfer::Result sent;
        if (QFileInfo::exists(datei)) {
            sent = ftp.store(folder, datei, true);
        } else {
            // The picture is read straight into one buffer, written to its cache file from it and
            // sent from it, as the file's content under the file's name. The buffer is let go
            // before the row is written: SQLite's rewrite of the row needs as much memory again
            // and takes it over, so picture after picture reuses the same memory. (Kept across the
            // pictures, it would leave SQLite's share on top of the heap, handed back to the
            // system after every row and faulted in anew for the next.)
            QByteArray bild;
            if (!LiesFoto(alteId, bild) || bild.isEmpty() || !Tdm::SchreibeTempBild(bildName, bild)) {
                alleGesendet = false;
                continue;
            }
            sent = ftp.store(folder, QFileInfo(datei).fileName(), bild, true);
        }
        if (!sent.ok) {
            // The server is configured (checked above): a name that no address can carry, or that
            // the server refuses to store, is this row's alone; it waits while the others go.
            if (FtpUploader::isFileRefused(sent)) {
                const int sekunden = ZeileZurueckstellen(FotoTabelle(), zeile);
                qWarning().noquote() << QStringLiteral("Foto \"%1\" nicht gesendet: %2 (%3). Es wartet %4 Sekunden bis zum nächsten Versuch.")
                                            .arg(LesbarerName(bildName),
                                                 FtpUploader::isNameRefused(sent)
                                                     ? QStringLiteral("sein Name lässt sich nicht an den FTP-Server übergeben")
                                                     : QStringLiteral("der FTP-Server lehnt die Datei unter diesem Namen ab"),
                                                 sent.error, QString::number(sekunden));
                continue;
            }
            alleGesendet = false;
            if (FtpUploader::isConnectionFailure(sent)) {
                // No session with the server: the rows stay pending and the step ends here.
                throw std::runtime_error("FTP: " + sent.error.toStdString());
            }
            continue;
        }
        if (Terminated())
            return;
        std::int64_t neueId = 0;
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
            } catch (const std::exception&) {
                neueId = 0;
            }
        }
        if (neueId == 0) {
            alleGesendet = false;
            continue;
        }
        try {
            auto q = NeueLokaleQuery();
            q->setSql(QStringLiteral(" update Moravel_Fotos  set PIC_ID = :neu, Owner = 0  where PIC_ID = :alt and Mandant_ID = ") + tenant);
            q->paramByName(QStringLiteral("neu")).setAsLargeInt(neueId);
            q->paramByName(QStringLiteral("alt")).setAsLargeInt(alteId);
            q->execSql();
            ZeileGelungen(FotoTabelle(), zeile);
        } catch (const std::exception&) {
            alleGesendet = false;
        }
    }
    if (!alleGesendet)
        MerkeSchrittFehler();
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
                        grund = QString::fromUtf8(e.what());
                }
            }
        }
    } catch (const std::exception& e) {
        grund = QString::fromUtf8(e.what());
        ++nichtGesendet;
    }
    // A dump is tried once: what did not go is said, not sent again.
    if (nichtGesendet > 0)
        qWarning().noquote() << QStringLiteral("Synchronisation: Tagesdump \"%1\" von Mandant %2: %3 Zeilen nicht gesendet (%4). "
                                               "Er wird nicht wiederholt.")
                                    .arg(text, QString::number(FmandantID), QString::number(nichtGesendet), grund);
    InternalSchreibeTXT(QStringLiteral("TagesDumpDatum"), QString());
}
