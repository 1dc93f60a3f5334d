// The photo area over the whole window: the photos stored on the device for the object of the
// entry being edited, newest first with small thumbnails, and a large view of the one clicked.
// Each picture is written once into the private picture cache and shown from there.

#include "TWindowsForm.h"
#include "uikit/HandlerGuard.h"

#include "DialogService.h"
#include "DbQuery.h"
#include "FailureText.h"
#include "Tdm.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

namespace {
constexpr int DaumenGroesse = 30;
constexpr int VerkleinertAuf = 1024;

// The file error of a cache file that cannot be opened for reading, empty when it can.
QString dateiFehler(const QString& datei)
{
    QFile f(datei);
    if (f.open(QIODevice::ReadOnly))
        return QString();
    qWarning().noquote() << QStringLiteral("Foto \"%1\" nicht geöffnet: %2").arg(datei, FailureText::fileErrorForLog(f));
    return QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2").arg(datei, FailureText::fileError(f));
}

// The picture read from its cache file, fitted into `grenze` when that is given; a file that is
// no picture gives a null image and the reader's reason in `fehler`.
QImage lese(const QString& datei, int grenze, QString* fehler = nullptr)
{
    QImageReader reader(datei);
    reader.setAutoTransform(true);
    if (grenze > 0) {
        const QSize s = reader.size();
        if (s.isValid() && (s.width() > grenze || s.height() > grenze))
            reader.setScaledSize(s.scaled(grenze, grenze, Qt::KeepAspectRatio));
    }
    const QImage bild = reader.read();
    if (bild.isNull() && fehler) {
        // The reader's own text is English and technical: it goes to the log.
        qWarning().noquote() << QStringLiteral("Foto \"%1\" nicht gelesen: %2").arg(datei, reader.errorString());
        *fehler = reader.error() == QImageReader::FileNotFoundError ? QStringLiteral("Die Datei ist nicht mehr da")
                : reader.error() == QImageReader::DeviceError        ? FailureText::fileError(QFileDevice::ReadError)
                                                                     : QStringLiteral("Die Datei ist kein lesbares Bild");
    }
    return bild;
}
}

void TWindowsForm::BaueFotoBereich()
{
    Layout_Info = new QWidget(centralWidget());
    Layout_Info->setObjectName(QStringLiteral("Layout_Info"));
    Layout_Info->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(Layout_Info);
    auto* kopf = new QHBoxLayout();
    Button5 = new QPushButton(QStringLiteral("Kamera"), Layout_Info);
    Button5->setObjectName(QStringLiteral("Button5"));
    // No camera on the desktop: the button stays out of sight rather than do nothing.
    Button5->hide();
    Button4 = new QPushButton(QStringLiteral("Fertig"), Layout_Info);
    Button4->setObjectName(QStringLiteral("Button4"));
    kopf->addWidget(Button5);
    kopf->addStretch(1);
    kopf->addWidget(Button4);
    v->addLayout(kopf);
    auto* inhalt = new QHBoxLayout();
    lvBilder = new QListWidget(Layout_Info);
    lvBilder->setObjectName(QStringLiteral("lvBilder"));
    lvBilder->setFixedWidth(313);
    lvBilder->setIconSize(QSize(DaumenGroesse, DaumenGroesse));
    auto* scroll = new QScrollArea(Layout_Info);
    scroll->setObjectName(QStringLiteral("Image_FotosScroll"));
    scroll->setAlignment(Qt::AlignCenter);
    Image_Fotos = new QLabel(scroll);
    Image_Fotos->setObjectName(QStringLiteral("Image_Fotos"));
    Image_Fotos->setAlignment(Qt::AlignCenter);
    scroll->setWidget(Image_Fotos);
    scroll->setWidgetResizable(true);
    inhalt->addWidget(lvBilder);
    inhalt->addWidget(scroll, 1);
    v->addLayout(inhalt, 1);
    Layout_Info->hide();
    connect(Button4, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button4Click));
    connect(lvBilder, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { lvBilderItemClick(lvBilder->row(item)); });
}

void TWindowsForm::Button3Click(int typ, int id)
{
    if (!Layout_Info)
        BaueFotoBereich();
    Image_Fotos->clear();
    Layout_Info->setGeometry(centralWidget()->rect());
    Layout_Info->show();
    Layout_Info->raise();
    ZeigeFotos(typ, id);
}

void TWindowsForm::Button4Click()
{
    if (Layout_Info)
        Layout_Info->hide();
}

void TWindowsForm::ZeigeFotos(int typ, int id)
{
    Tdm* d = dm();
    if (!Layout_Info)
        BaueFotoBereich();
    lvBilder->setUpdatesEnabled(false);
    lvBilder->clear();
    if (!d) {
        lvBilder->setUpdatesEnabled(true);
        return;
    }
    const TObjektTyp art = static_cast<TObjektTyp>(typ);
    std::vector<std::vector<DbField>> zeilen;
    try {
        auto q = d->GetQueryInstance();
        // The pictures themselves are read only for names not in the cache yet.
        QString sql = QStringLiteral(" select PIC_ID, PIC_BildName from Moravel_Fotos  where Mandant_ID = ")
            + QString::number(d->FMandantID) + QStringLiteral(" and PIC_ObjTyp = :typ ");
        if (art != TObjektTyp::Intern)
            sql += QStringLiteral(" and PIC_ObjID = :id ");
        sql += QStringLiteral(" order by PIC_TimeStamp desc ");
        q->setSql(sql);
        q->paramByName(QStringLiteral("typ")).setAsString(Tdm::gibKuzrzeichenZuTyp(art));
        if (art != TObjektTyp::Intern)
            q->paramByName(QStringLiteral("id")).setAsInteger(id);
        q->open();
        zeilen = q->fetchAll();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Fotos: Liste der Bilder nicht gelesen, sie bleibt leer"));
    }
    for (const auto& zeile : zeilen) {
        const std::int64_t picId = zeile.at(0).asLargeInt();
        const QString name = zeile.at(1).asString();
        const QString datei = Tdm::GibTempBildname(name);
        if (!QFileInfo::exists(datei)) {
            QByteArray bild;
            // A picture that could not be read leaves no cache file: an empty one would stand for
            // it until the program ends. The next opening reads it again.
            QString fehler;
            try {
                auto q = d->GetQueryInstance();
                q->setSql(QStringLiteral(" select PIC_Bild from Moravel_Fotos where PIC_ID = :id and Mandant_ID = ")
                          + QString::number(d->FMandantID));
                q->paramByName(QStringLiteral("id")).setAsLargeInt(picId);
                q->open();
                if (q->eof())
                    fehler = QStringLiteral("es ist nicht mehr gespeichert.");
                else
                    bild = q->fieldByName(QStringLiteral("PIC_Bild")).asBytes();
            } catch (const std::exception& e) {
                fehler = QString::fromUtf8(e.what());
            }
            if (!fehler.isEmpty()) {
                lvBilder->setUpdatesEnabled(true);
                DialogService::instance().showMessage(QStringLiteral("Das Bild \"") + name
                                                      + QStringLiteral("\" kann nicht gelesen werden: ") + fehler);
                return;
            }
            if (!Tdm::SchreibeTempBild(name, bild, &fehler)) {
                lvBilder->setUpdatesEnabled(true);
                DialogService::instance().showMessage(QStringLiteral("Das Bild \"") + name
                                                      + QStringLiteral("\" kann nicht gespeichert werden: ") + fehler);
                return;
            }
        }
        if (const QString fehler = dateiFehler(datei); !fehler.isEmpty()) {
            // The items added so far stay.
            lvBilder->setUpdatesEnabled(true);
            DialogService::instance().showMessage(fehler);
            return;
        }
        auto* item = new QListWidgetItem(name, lvBilder);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(picId));
        const QImage daumen = lese(datei, DaumenGroesse);
        if (!daumen.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(daumen)));
    }
    lvBilder->setUpdatesEnabled(true);
}

void TWindowsForm::lvBilderItemClick(int row)
{
    QListWidgetItem* item = lvBilder ? lvBilder->item(row) : nullptr;
    if (!item)
        return;
    Tdm* d = dm();
    // "Bilder auf 1024 px verkl." shows the picture at most 1024 pixels on its longer side.
    const bool verkleinern = d && d->InternalLeseINT(QStringLiteral("BilderVerkleinern"), 1) == 1;
    const QString datei = Tdm::GibTempBildname(item->text());
    if (const QString fehler = dateiFehler(datei); !fehler.isEmpty()) {
        DialogService::instance().showMessage(fehler);
        return;
    }
    QString fehler;
    const QImage bild = lese(datei, verkleinern ? VerkleinertAuf : 0, &fehler);
    if (bild.isNull()) {
        Image_Fotos->setPixmap(QPixmap());
        DialogService::instance().showMessage(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(datei, fehler));
        return;
    }
    Image_Fotos->setPixmap(QPixmap::fromImage(bild));
}
