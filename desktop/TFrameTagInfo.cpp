#include "TFrameTagInfo.h"
#include "FailureText.h"
#include "RowListModel.h"


#include "ZerStatements.h"
#include "uikit/HandlerGuard.h"

#include "TKalenderAnsicht.h"

#include "TAmpelStatusTag.h"
#include "Clock.h"
#include "DialogService.h"
#include "FailureNote.h"
#include "TDayHost.h"
#include "Formats.h"
#include "TZerEditor.h"
#include "Tdm.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString kTyp = QStringLiteral("ItemTyp");
const QString kVon = QStringLiteral("ItemZeitVon");
const QString kBis = QStringLiteral("ItemZeitBis");
const QString kTotal = QStringLiteral("ItemZeitTotal");
const QString kStatus = QStringLiteral("ItemAmpelStatus");
const QString kImage = QStringLiteral("ItemAmpelImage");
const QString kZusatz = QStringLiteral("ItemZusatzText");
const QString kKA = QStringLiteral("ItemKostenArt");
const QString kAccessory = QStringLiteral("Accessory");
const QString kTeam = QStringLiteral("ItemBackGroundText");
const QString kOffen = QStringLiteral("offen");
// The record a row shows, beside its MobileID in the row's tag: its id, person and creation stamp.
const QString kSatz = QStringLiteral("ItemSatzSchluessel");

void merkeSatz(RowItem& it, const RecordKey& satz)
{
    it.tag = satz.MobileID;
    it.ensurePart(kSatz).text = QStringLiteral("%1 %2 %3").arg(satz.id).arg(satz.person).arg(satz.erfasst.value(), 0, 'g', 17);
}

// A row without the part (a record made in place) has its MobileID as id.
RecordKey satzVon(const RowItem& it)
{
    const QStringList teile = it.partText(kSatz).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (teile.size() != 3)
        return RecordKey(it.tag);
    return RecordKey(teile[0].toInt(), it.tag, teile[1].toInt(), TDateTime(teile[2].toDouble()));
}

QVector<RowPart> uebersichtAussehen()
{
    QVector<RowPart> a;
    a << RowPart::makeText(kTyp, false) << RowPart::makeText(kVon, false) << RowPart::makeText(kBis, false)
      << RowPart::makeText(kTotal, false) << RowPart::makeText(kStatus, false) << RowPart::makeImage(kImage, 22, false);
    RowPart zusatz = RowPart::makeText(kZusatz, false);
    zusatz.color = Qt::darkGray;
    zusatz.elide = true;
    a << zusatz;
    RowPart ka = RowPart::makeText(kKA, false);
    ka.elide = true;
    a << ka << RowPart::makeAccessory(kAccessory, 20);
    RowPart team = RowPart::makeText(kTeam, false);
    team.fontSize = 20;
    team.color = QColor::fromRgba(TFrameTagInfo::Rot);
    team.opacity = 0.25;
    team.align = RowPartAlign::Trailing;
    team.textAlign = Qt::AlignRight | Qt::AlignVCenter;
    a << team;
    return a;
}

// The six status pictures, in the order of the status codes.
void fuelleAmpelBilder(ImageList& bilder)
{
    const struct {
        const char* name;
        QColor farbe;
        bool rot;
    } bild[] = {{"statushandy.png", QColor(0, 128, 0), false},  {"statuscloud.png", QColor(0, 0, 255), false},
                {"statusboblau.png", QColor(0, 90, 200), false}, {"statusborot.png", QColor(200, 0, 0), false},
                {"statushandyrot", QColor(0, 128, 0), true},     {"statuscloudrot", QColor(0, 0, 255), true}};
    for (const auto& b : bild) {
        QPixmap pm(22, 22);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(b.farbe);
        p.setPen(b.rot ? QPen(Qt::red, 3) : Qt::NoPen);
        p.drawEllipse(QRectF(3, 3, 16, 16));
        p.end();
        bilder.add(QString::fromLatin1(b.name), pm);
    }
}

RowPart& zeige(RowItem& it, const QString& name, const QString& text, QPointF at, QRgb farbe = 0xFF000000, qreal breite = -1)
{
    RowPart& p = it.ensurePart(name);
    p.text = text;
    p.visible = true;
    p.offset = at;
    p.color = QColor::fromRgba(farbe);
    if (breite >= 0)
        p.width = qreal(int(breite));
    return p;
}

bool zeitGesetzt(const DbQuery& q, const char* feld, const char* nullFlag)
{
    const DbField& f = q.fieldByName(QString::fromLatin1(feld));
    return !f.isNull() && f.asDateTime().value() != 0 && q.fieldByName(QString::fromLatin1(nullFlag)).asInteger() != 1;
}

} // namespace

QString KurzeZahl(double wert)
{
    QString s = QString::number(wert, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString TagesSummeText(double stunden)
{
    return stunden > 0 ? QStringLiteral(" ( ") + KurzeZahl(stunden) + QStringLiteral(" Std. )") : QString();
}

TFrameTagInfo::TFrameTagInfo(TDayHost& host, bool& speichern, QWidget* parent)
    : QWidget(parent), FHost(host), FSpeichern(speichern)
{
    setObjectName(QStringLiteral("Panel1"));
    fuelleAmpelBilder(FAmpelBilder);
    baueOberflaeche();
}

Tdm* TFrameTagInfo::dm() const
{
    return Tdm::instance();
}

void TFrameTagInfo::baueOberflaeche()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar_Datum"));
    auto* h = new QHBoxLayout(bar);
    btn_TagMinus = new QPushButton(QStringLiteral("<"), bar);
    btn_TagMinus->setObjectName(QStringLiteral("btn_TagMinus"));
    Label_TopDatum = new QLabel(bar);
    Label_TopDatum->setObjectName(QStringLiteral("Label_TopDatum"));
    Label_TopDatum->setAlignment(Qt::AlignCenter);
    Label_TopDatum->installEventFilter(this);
    btn_TagPlus = new QPushButton(QStringLiteral(">"), bar);
    btn_TagPlus->setObjectName(QStringLiteral("btn_TagPlus"));
    Image_KalenderAnzeigen = new QPushButton(QStringLiteral("Kalender"), bar);
    Image_KalenderAnzeigen->setObjectName(QStringLiteral("Image_KalenderAnzeigen"));
    h->addWidget(btn_TagMinus);
    h->addWidget(Label_TopDatum, 1);
    h->addWidget(btn_TagPlus);
    h->addWidget(Image_KalenderAnzeigen);
    v->addWidget(bar);

    Layout_Kalender = new QWidget(this);
    Layout_Kalender->setObjectName(QStringLiteral("Layout_Kalender"));
    Layout_Kalender->hide();
    v->addWidget(Layout_Kalender, 1);

    ListView_Uebersicht = new RowListView(this);
    ListView_Uebersicht->setObjectName(QStringLiteral("ListView_Uebersicht"));
    ListView_Uebersicht->setAppearance(uebersichtAussehen());
    ListView_Uebersicht->setImageList(&FAmpelBilder);
    ListView_Uebersicht->setItemHeight(50);
    ListView_Uebersicht->setHeaderHeight(30);
    v->addWidget(ListView_Uebersicht, 1);

    ToolBar_Pause_Barcode = new QWidget(this);
    ToolBar_Pause_Barcode->setObjectName(QStringLiteral("ToolBar_Pause_Barcode"));
    auto* unten = new QHBoxLayout(ToolBar_Pause_Barcode);
    unten->setContentsMargins(0, 0, 0, 0);
    Button_TerminalSperren = new QPushButton(QStringLiteral("Terminal Sperren"), ToolBar_Pause_Barcode);
    Button_TerminalSperren->setObjectName(QStringLiteral("Button_TerminalSperren"));
    Button_TerminalSperren->hide();
    unten->addStretch(1);
    unten->addWidget(Button_TerminalSperren);
    v->addWidget(ToolBar_Pause_Barcode);

    Image_KalenderAnzeigen->hide();
    connect(Image_KalenderAnzeigen, &QPushButton::clicked, this, handlerSlot(this, &TFrameTagInfo::Image_KalenderAnzeigenClick));
    connect(btn_TagMinus, &QPushButton::clicked, this, handlerSlot(this, &TFrameTagInfo::btn_TagMinusClick));
    connect(btn_TagPlus, &QPushButton::clicked, this, handlerSlot(this, &TFrameTagInfo::btn_TagPlusClick));
    connect(ListView_Uebersicht, &RowListView::itemClicked, this, &TFrameTagInfo::ListView_UebersichtItemClick);
    connect(ListView_Uebersicht, &RowListView::updateObjects, this, &TFrameTagInfo::ListView_UebersichtUpdateObjects);
    connect(Button_TerminalSperren, &QPushButton::clicked, this, [this] { FHost.Button_TerminalSperrenClick(); });
}

bool TFrameTagInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label_TopDatum && event->type() == QEvent::MouseButtonRelease) {
        Label_TopDatumClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameTagInfo::SetzeKalenderModus(bool kalenderModus)
{
    Image_KalenderAnzeigen->setVisible(kalenderModus);
    btn_TagMinus->setVisible(!kalenderModus);
    btn_TagPlus->setVisible(!kalenderModus);
}

void TFrameTagInfo::SetzeGesperrt(bool gesperrt)
{
    setEnabled(!gesperrt);
    ListView_Uebersicht->setOpacity(gesperrt ? 0.5 : 1.0);
}

void TFrameTagInfo::ZeigeDatum()
{
    if (Tdm* d = dm())
        Label_TopDatum->setText(Formats::formatDateTime(QStringLiteral("ddd dd.mm.yyyy"), d->Arbeitsdatum));
}

// ---- navigation ----

void TFrameTagInfo::btn_TagMinusClick()
{
    Tdm* d = dm();
    if (!d || Layout_Kalender->isVisible())
        return;
    // Tested before the move, so the day before the oldest day is still reachable.
    if (d->Arbeitsdatum.dateOnly() < d->GibDatumMaxAlterDerZeiten().dateOnly())
        return;
    d->Arbeitsdatum = d->Arbeitsdatum.addDays(-1);
    nachNavigation();
}

void TFrameTagInfo::btn_TagPlusClick()
{
    Tdm* d = dm();
    if (!d || Layout_Kalender->isVisible())
        return;
    if (d->Arbeitsdatum.dateOnly() >= Clock::today()
        && !d->GibBerechtigungBoolean(QStringLiteral("BER_InZukunftErlauben"), d->AktuelleLPE))
        return;
    d->Arbeitsdatum = d->Arbeitsdatum.addDays(1);
    nachNavigation();
}

void TFrameTagInfo::Label_TopDatumClick()
{
    Tdm* d = dm();
    if (!d || Layout_Kalender->isVisible())
        return;
    d->Arbeitsdatum = Clock::now();
    nachNavigation();
}

void TFrameTagInfo::Image_KalenderAnzeigenClick()
{
    if (Layout_Kalender->isHidden()) {
        SchliesseMonatskalender(true);
        return;
    }
    SchliesseMonatskalender(false);
    Label_TopDatumClick();
}

void TFrameTagInfo::SchliesseMonatskalender(bool show)
{
    Tdm* d = dm();
    if (show) {
        // Over the day overview: the list gives its place to the calendar.
        ListView_Uebersicht->hide();
        Layout_Kalender->show();
        if (d)
            FHost.ZeigeMonatskalender(d->Arbeitsdatum);
        return;
    }
    if (Layout_Kalender->isHidden())
        return;
    Layout_Kalender->hide();
    ListView_Uebersicht->show();
    if (d && d->FKalenderAnsicht) {
        auto* view = qobject_cast<TKalenderAnsicht*>(d->FKalenderAnsicht);
        if (view)
            view->TagesStundenClear();
        QObject* old = d->FKalenderAnsicht;
        d->FKalenderAnsicht = nullptr;
        delete old;
    }
}

void TFrameTagInfo::nachNavigation()
{
    ZeigeDatum();
    ZeigeTagesUebersicht(true, true);
    if (FEditor)
        FEditor->nachTageswechsel();
    FHost.NachTageswechsel();
}

// ---- rebuild ----

// The state of one build: what it is for, where it stands, and the rows it has made so far. The
// open section's statement stays open from piece to piece, so every row of a section is read from
// one state of the file.
struct TFrameTagInfo::Aufbau {
    enum Schritt {
        KopfPraesenz, ZeilenPraesenz, KopfArbeitszeit, OeffneArbeitszeit, ZeilenArbeitszeit, KopfMaterial, OeffneMaterial,
        ZeilenMaterial, Fertig
    };
    Aufbau(Tdm& d) : ampel(d, d.AktuelleLPE) {}
    Schritt schritt = KopfPraesenz;
    QVector<RowItem> zeilen;
    // What the build shows: a change of tenant, person, logged-in person or day makes it void.
    int mandant = 0, person = 0, angemeldet = 0;
    TDateTime tag, sperre;
    bool nurAnsicht = false;
    bool arbeitszeit = true;
    bool neuErlaubt = true;
    // A heavy day, built in pieces: each statement that reads all of the day's rows at once (a
    // day total, the sorted rows of a section) is a piece of its own.
    bool inStuecken = false;
    // One status pass for all rows of the day: the person's lock day and rights are read once.
    TAmpelStatusTag ampel;
    std::unique_ptr<DbQuery> q;
    int W = 0;
};

TFrameTagInfo::~TFrameTagInfo() = default;

void TFrameTagInfo::ZeigeTagesUebersicht(bool enabled, bool force)
{
    // Whatever was being built in pieces gives way to the list as the file holds it now.
    FAufbau.reset();
    std::unique_ptr<Aufbau> a = BeginneAufbau(enabled, force);
    if (!a)
        return;
    BaueWeiter(*a, 0);
    UebernimmAufbau(*a);
}

void TFrameTagInfo::ZeigeTagesUebersichtInStuecken(bool enabled, bool force)
{
    FAufbau.reset();
    std::unique_ptr<Aufbau> a = BeginneAufbau(enabled, force);
    if (!a)
        return;
    // Whether the day is heavy is asked of the file, not of the list shown: a heavy day that a run
    // has just brought arrives in a list that showed few rows. The count reads the day's index only.
    a->inStuecken = ListView_Uebersicht->count() >= ZeilenProStueck;
    try {
        auto q = dm()->GetQueryInstance();
        q->setSql(QStringLiteral("select count(*) from Z_Erfassung where Mandant_ID = ") + QString::number(a->mandant)
                  + QStringLiteral(" and ZER_LPE = :LPE and ZER_Datum = :Tag"));
        q->paramByName(QStringLiteral("LPE")).setAsInteger(a->person);
        q->paramByName(QStringLiteral("Tag")).setAsDate(a->tag);
        q->open();
        a->inStuecken = q->field(0).asInteger() >= ZeilenProStueck;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tagesübersicht: Einträge des Tages nicht gezählt, es zählt die gezeigte Liste"));
    }
    if (BaueWeiter(*a, ZeilenProStueck)) {
        UebernimmAufbau(*a);
        return;
    }
    FAufbau = std::move(a);
    PlaneNaechstesStueck(0);
}

std::unique_ptr<TFrameTagInfo::Aufbau> TFrameTagInfo::BeginneAufbau(bool enabled, bool force)
{
    Tdm* d = dm();
    if (!d || !FSpeichern || !(isEnabled() || force))
        return nullptr;
    const TDateTime sperre = d->GibDatumBuchungssperre(d->AktuelleLPE).dateOnly();
    const bool nurAnsicht = d->GibBerechtigungBoolean(QStringLiteral("BER_ZERnurAnsicht"), d->AngemeldeteLPE);
    // The list's dimming belongs to the entry's lock and its explicit release, not to the rebuild.
    setEnabled(enabled);
    auto a = std::make_unique<Aufbau>(*d);
    a->mandant = d->FMandantID;
    a->person = d->AktuelleLPE;
    a->angemeldet = d->AngemeldeteLPE;
    a->tag = d->Arbeitsdatum.dateOnly();
    a->sperre = sperre;
    a->nurAnsicht = nurAnsicht;
    a->arbeitszeit = !d->FBER_Art.startsWith(QLatin1Char('0'));
    a->W = ListView_Uebersicht->width();
    return a;
}

bool TFrameTagInfo::BaueWeiter(Aufbau& a, int zeilen)
{
    Tdm* d = dm();
    int gebaut = 0;
    const auto genug = [&] { return zeilen > 0 && gebaut >= zeilen; };
    const auto ganzerTag = [&] {
        if (a.inStuecken)
            gebaut = zeilen;
    };
    // A section's entries of those kinds; a failing open leaves the section without rows.
    const auto oeffne = [&](const QString& typen, Aufbau::Schritt danach) {
        a.schritt = danach;
        try {
            a.q = OeffneZER(a.tag, typen);
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Tagesübersicht: Einträge nicht gelesen, der Abschnitt bleibt leer"));
        }
        ganzerTag();
    };
    // A failing query of a section: the rows read until then stay, the next section is built.
    const auto zeile = [&](void (TFrameTagInfo::*baue)(Aufbau&), Aufbau::Schritt danach) {
        try {
            if (!a.q->eof()) {
                (this->*baue)(a);
                a.q->next();
                ++gebaut;
                return;
            }
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Tagesübersicht: Abschnitt nicht ganz gelesen, die gelesenen Zeilen werden gezeigt"));
        }
        a.q.reset();
        a.schritt = danach;
    };
    while (a.schritt != Aufbau::Fertig && !genug()) {
        switch (a.schritt) {
        case Aufbau::KopfPraesenz:
            a.schritt = Aufbau::KopfArbeitszeit;
            if (d->FBER_Praesenzzeit && (a.person == a.angemeldet || d->FBER_TeamPraesenzzeit)) {
                ZeigeKopfPraesenz(a);
                a.schritt = Aufbau::ZeilenPraesenz;
            }
            break;
        case Aufbau::ZeilenPraesenz:
            if (a.q) {
                zeile(&TFrameTagInfo::ZeigeZeilePraesenz, Aufbau::ZeilenPraesenz);
                break;
            }
            if (a.neuErlaubt && (a.tag == Clock::today() || !d->GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_startstop"), a.person))
                && a.tag > a.sperre)
                FuegeNeueZeileHinzu(a, QStringLiteral("ZPZNEU"), QStringLiteral(">>> Neue Präsenzzeit"));
            a.schritt = Aufbau::KopfArbeitszeit;
            break;
        case Aufbau::KopfArbeitszeit:
            a.schritt = Aufbau::KopfMaterial;
            if (a.arbeitszeit) {
                NeueKopfzeile(a, QStringLiteral("Arbeitszeit ") + TagesSummeText(d->ZER_GibStundenZuTag(a.tag, a.person)));
                a.schritt = Aufbau::OeffneArbeitszeit;
                ganzerTag();
            }
            break;
        case Aufbau::OeffneArbeitszeit:
            oeffne(QStringLiteral("0, 1, 2, 3"), Aufbau::ZeilenArbeitszeit);
            break;
        case Aufbau::ZeilenArbeitszeit:
            if (a.q) {
                zeile(&TFrameTagInfo::ZeigeZeileArbeitszeit, Aufbau::ZeilenArbeitszeit);
                break;
            }
            if (NeueZERZeileErlaubt(a.tag, a.sperre, a.nurAnsicht))
                FuegeNeueZeileHinzu(a, QStringLiteral("ZERNEU"), QStringLiteral(">>> Neu"));
            a.schritt = Aufbau::KopfMaterial;
            break;
        case Aufbau::KopfMaterial:
            a.schritt = ZeigeKopfMaterial(a) ? Aufbau::OeffneMaterial : Aufbau::Fertig;
            break;
        case Aufbau::OeffneMaterial:
            oeffne(QStringLiteral("4, 5, 6, 9"), Aufbau::ZeilenMaterial);
            break;
        case Aufbau::ZeilenMaterial:
            if (a.q) {
                zeile(&TFrameTagInfo::ZeigeZeileMaterial, Aufbau::ZeilenMaterial);
                break;
            }
            if (!a.arbeitszeit && NeueZERZeileErlaubt(a.tag, a.sperre, a.nurAnsicht))
                FuegeNeueZeileHinzu(a, QStringLiteral("ZERNEU"), QStringLiteral(">>> Neu"));
            a.schritt = Aufbau::Fertig;
            break;
        case Aufbau::Fertig:
            break;
        }
    }
    return a.schritt == Aufbau::Fertig;
}

void TFrameTagInfo::UebernimmAufbau(Aufbau& a)
{
    Tdm* d = dm();
    ++FNeuaufbauten;
    ListView_Uebersicht->beginUpdate();
    ListView_Uebersicht->clear();
    for (const RowItem& it : std::as_const(a.zeilen))
        ListView_Uebersicht->rowModel()->append(it);
    ListView_Uebersicht->endUpdate();
    // A row placed for another width than the list has now is placed again, as a resize does.
    if (a.W != ListView_Uebersicht->width())
        for (int row = 0; row < ListView_Uebersicht->count(); ++row)
            ListView_UebersichtUpdateObjects(row);
    Button_TerminalSperren->setVisible(d->InternalLeseBool(QStringLiteral("TerminalAktiv"), false));
    FHost.NachTagesUebersicht();
}

void TFrameTagInfo::PlaneNaechstesStueck(int ms)
{
    // A timer of its own, also with no delay: a call queued for the next turn would be a posted
    // event, which the event loop sends ahead of the timers that fell due while the last piece
    // ran, so two pieces would run before they fire. As a timer the piece takes its turn among
    // the others by the time it fell due.
    if (!FStueckTimer) {
        FStueckTimer = new QTimer(this);
        FStueckTimer->setSingleShot(true);
        FStueckTimer->setTimerType(Qt::PreciseTimer);
        connect(FStueckTimer, &QTimer::timeout, this, [this] { NaechstesStueck(); });
    }
    if (FStueckTimer->isActive())
        return;
    FStueckTimer->start(ms);
}

void TFrameTagInfo::NaechstesStueck()
{
    if (!FAufbau)
        return;
    Tdm* d = dm();
    // A build for another session, person or day than the one shown now shows nothing any more.
    if (!d || !FHost.Angemeldet() || d->FMandantID != FAufbau->mandant || d->AktuelleLPE != FAufbau->person
        || d->AngemeldeteLPE != FAufbau->angemeldet || d->Arbeitsdatum.dateOnly() != FAufbau->tag) {
        FAufbau.reset();
        return;
    }
    // While a handler holds the store flag, the list stays as that handler sees it.
    if (!FSpeichern) {
        PlaneNaechstesStueck(10);
        return;
    }
    runHandler([&] {
        std::unique_ptr<Aufbau> a = std::move(FAufbau);
        ++FGebauteStuecke;
        a->inStuecken = true;
        if (!BaueWeiter(*a, ZeilenProStueck)) {
            FAufbau = std::move(a);
            PlaneNaechstesStueck(0);
            return;
        }
        UebernimmAufbau(*a);
    });
}

void TFrameTagInfo::SchliesseAufbauAb()
{
    std::unique_ptr<Aufbau> a = std::move(FAufbau);
    if (!a)
        return;
    BaueWeiter(*a, 0);
    UebernimmAufbau(*a);
}

RowItem& TFrameTagInfo::NeueZeile(Aufbau& a)
{
    a.zeilen.append(RowItem(RowPurpose::Normal, ListView_Uebersicht->appearance()));
    return a.zeilen.last();
}

void TFrameTagInfo::NeueKopfzeile(Aufbau& a, const QString& text)
{
    RowItem kopf(RowPurpose::Header, {});
    kopf.text = text;
    a.zeilen.append(kopf);
}

void TFrameTagInfo::ZeigeKopfPraesenz(Aufbau& a)
{
    Tdm* d = dm();
    double stunden = 0.0;
    try {
        stunden = d->ZPZ_GibStundenZuTag(a.tag, a.person);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tagesübersicht: Präsenzstunden des Tages nicht gelesen, 0 angezeigt"));
    }
    NeueKopfzeile(a, QStringLiteral("Präsenzzeit ") + TagesSummeText(stunden));
    try {
        auto q = d->GetQueryInstance();
        q->setSql(QStringLiteral("select ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_ERFDAT, ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std100, CloudStatus,"
                                 " BisIstNULL from Z_Praesenzzeit"
                                 " where zpz_datum = :Tag and ZPZ_LPE_ID = :LPE and geloescht = 0 and Mandant_ID = ")
                  + QString::number(d->FMandantID) + QStringLiteral(" order by zpz_von"));
        q->paramByName(QStringLiteral("Tag")).setAsDate(a.tag);
        q->paramByName(QStringLiteral("LPE")).setAsInteger(a.person);
        q->open();
        a.q = std::move(q);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tagesübersicht: Präsenzzeiten nicht gelesen, der Abschnitt bleibt leer"));
        // No rows; the starter row and the next section follow.
    }
}

void TFrameTagInfo::ZeigeZeilePraesenz(Aufbau& a)
{
    Tdm* d = dm();
    const DbQuery& q = *a.q;
    RowItem& it = NeueZeile(a);
    const RecordKey satz = ZerStatements::schluesselAusZeile(q, ZerStatements::Praesenz);
    merkeSatz(it, satz);
    it.ensurePart(kTyp).text = QStringLiteral("ZPZ");
    zeige(it, kVon, Formats::formatDateTime(QStringLiteral("hh.nn"), q.fieldByName(QStringLiteral("ZPZ_Von")).asDateTime())
                         + QStringLiteral(" - "), {15, 15}, ZeitFarbe);
    if (zeitGesetzt(q, "ZPZ_Bis", "BisIstNULL")) {
        zeige(it, kBis, Formats::formatDateTime(QStringLiteral("hh.nn"), q.fieldByName(QStringLiteral("ZPZ_Bis")).asDateTime()),
              {73, 15}, ZeitFarbe);
        zeige(it, kTotal, Formats::formatFloat(QStringLiteral("0.00"), q.fieldByName(QStringLiteral("ZPZ_Std100")).asFloat())
                              + QStringLiteral(" Std."), {135, 15}, ZeitFarbe);
    } else {
        zeige(it, kBis, kOffen, {73, 15}, Rot);
        a.neuErlaubt = false;
    }
    const int code = a.ampel.Praesenzzeit(q.fieldByName(QStringLiteral("CloudStatus")).asInteger(),
                                          q.fieldByName(QStringLiteral("ZPZ_Datum")).asDateTime());
    int effektiv = code;
    if (d->TeamIstBestehenderEintragZPZ(satz)) {
        zeige(it, kTeam, QStringLiteral("TEAM"), {30, 0}, Rot, a.W - 75).opacity = 0.25;
        if (!d->FBER_Teamerfassung && effektiv < 10)
            effektiv += 10;
    }
    SetzeStatus(it, code, effektiv);
}

bool TFrameTagInfo::NeueZERZeileErlaubt(TDateTime tag, TDateTime sperre, bool nurAnsicht) const
{
    Tdm* d = dm();
    const bool startStop = d->GibBerechtigungBoolean(QStringLiteral("BER_ZER_startstop"), d->AktuelleLPE);
    return (tag == Clock::today() || !startStop) && tag > sperre && !nurAnsicht;
}

void TFrameTagInfo::ZeigeZeileArbeitszeit(Aufbau& a)
{
    Tdm* d = dm();
    const DbQuery& q = *a.q;
    RowItem& it = NeueZERZeile(a, q);
    const RecordKey satz = satzVon(it);
    const double std100 = q.fieldByName(QStringLiteral("ZER_Std100")).asFloat();
    const bool vonGesetzt = zeitGesetzt(q, "ZER_Von", "VonIstNULL");
    const bool bisGesetzt = zeitGesetzt(q, "ZER_Bis", "BisIstNULL");
    if (vonGesetzt || bisGesetzt || std100 == 0) {
        zeige(it, kVon, Formats::formatDateTime(QStringLiteral("hh.nn"), q.fieldByName(QStringLiteral("ZER_Von")).asDateTime())
                             + QStringLiteral(" - "), {15, 0}, ZeitFarbe);
        if (bisGesetzt)
            zeige(it, kBis, Formats::formatDateTime(QStringLiteral("hh.nn"), q.fieldByName(QStringLiteral("ZER_Bis")).asDateTime()),
                  {73, 0}, ZeitFarbe);
        else
            zeige(it, kBis, kOffen, {73, 0}, Rot);
    } else {
        zeige(it, kVon, Formats::formatFloat(QStringLiteral("0.00"), std100) + QStringLiteral(" Std."), {15, 0}, ZeitFarbe);
    }
    const int code = a.ampel.Zeiterfassung(q.fieldByName(QStringLiteral("CloudStatus")).asInteger(), q);
    int effektiv = code + (a.nurAnsicht ? 10 : 0);
    if (d->TeamIstBestehenderEintrag(satz)) {
        zeige(it, kTeam, QStringLiteral("TEAM"), {30, 0}, Rot, a.W - 75).opacity = 0.25;
        if (!d->FBER_Teamerfassung && effektiv < 10)
            effektiv += 10;
    }
    SetzeStatus(it, code, effektiv);
}

std::unique_ptr<DbQuery> TFrameTagInfo::OeffneZER(TDateTime tag, const QString& typen) const
{
    Tdm* d = dm();
    auto q = d->GetQueryInstance();
    // All columns of the entry, of which a row of the overview shows a few.
    q->setReadOnDemand(true);
    // `typen` is one of the two fixed lists of entry kinds above, never outside input.
    q->setSql(QStringLiteral("select * from Z_Erfassung where zer_datum = :Tag and ZER_LPE = :LPE and Zer_type in (") + typen
              + QStringLiteral(") and geloescht = 0 and Mandant_ID = ") + QString::number(d->FMandantID) + QStringLiteral(" order by zer_von"));
    q->paramByName(QStringLiteral("Tag")).setAsDate(tag);
    q->paramByName(QStringLiteral("LPE")).setAsInteger(d->AktuelleLPE);
    q->open();
    return q;
}

RowItem& TFrameTagInfo::NeueZERZeile(Aufbau& a, const DbQuery& q)
{
    RowItem& it = NeueZeile(a);
    merkeSatz(it, ZerStatements::schluesselAusZeile(q, ZerStatements::Zeiten));
    it.ensurePart(kTyp).text = QStringLiteral("ZER");
    zeige(it, kZusatz, dm()->GibAuftragAlsText(q, false), {15, 25}, 0xFF404040, a.W - 45).color = Qt::darkGray;
    zeige(it, kKA, q.fieldByName(QStringLiteral("ZER_Bezeichnung")).asString(), {135, 0}, 0xFF000000, a.W - 155);
    return it;
}

bool TFrameTagInfo::ZeigeKopfMaterial(Aufbau& a)
{
    Tdm* d = dm();
    const QString art = d->FBER_Art;
    const auto erlaubt = [&art](int stelle) { return art.size() <= stelle || art.at(stelle) != QLatin1Char('0'); };
    QString kopf;
    if (erlaubt(1))
        kopf = QStringLiteral("Material");
    if (erlaubt(2))
        kopf += kopf.isEmpty() ? QStringLiteral("Spesen") : QStringLiteral(" / Spesen");
    if (erlaubt(3))
        kopf += kopf.isEmpty() ? QStringLiteral("km") : QStringLiteral(" / km");
    if (kopf.isEmpty())
        return false;
    NeueKopfzeile(a, kopf);
    return true;
}

void TFrameTagInfo::ZeigeZeileMaterial(Aufbau& a)
{
    Tdm* d = dm();
    const DbQuery& q = *a.q;
    RowItem& it = NeueZERZeile(a, q);
    const int typ = q.fieldByName(QStringLiteral("ZER_Type")).asInteger();
    const double std100 = q.fieldByName(QStringLiteral("ZER_Std100")).asFloat();
    QString menge;
    if (typ == 5)
        menge = QString::number(q.fieldByName(QStringLiteral("ZER_Km")).asInteger()) + QStringLiteral(" km ");
    else if (typ == 9)
        menge = KurzeZahl(std100) + QLatin1Char(' ') + d->GibMengenEinheitZuMatID(q.fieldByName(QStringLiteral("ZER_MAT_ID")).asInteger());
    else
        menge = KurzeZahl(std100) + QStringLiteral(" x ");
    zeige(it, kVon, menge, {15, 0});
    const int code = a.ampel.Zeiterfassung(q.fieldByName(QStringLiteral("CloudStatus")).asInteger(), q);
    SetzeStatus(it, code, code + (a.nurAnsicht ? 10 : 0));
}

void TFrameTagInfo::FuegeNeueZeileHinzu(Aufbau& a, const QString& typ, const QString& text)
{
    RowItem& it = NeueZeile(a);
    it.ensurePart(kTyp).text = typ;
    RowPart& z = zeige(it, kZusatz, text, {15, 15}, Gruen, a.W - 20);
    z.elide = true;
    if (RowPart* acc = it.part(kAccessory))
        acc->visible = false;
}

void TFrameTagInfo::SetzeStatus(RowItem& it, int code, int effektiv)
{
    RowPart& bild = it.ensurePart(kImage);
    bild.kind = RowPartKind::Image;
    bild.imageIndex = code;
    bild.visible = true;
    bild.offset = {-10, 0};
    it.ensurePart(kStatus).text = QString::number(effektiv);
    if (RowPart* acc = it.part(kAccessory))
        acc->visible = effektiv < 3;
}

void TFrameTagInfo::TeamAktiveLPEAusEintrag(const RecordKey& Satz, bool praesenz)
{
    // The store answers only whether the record has a group; a failure it caught is noted, said
    // here, and the record is opened all the same.
    const FailureWatch fehler;
    if (praesenz)
        dm()->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPEZPZ(Satz);
    else
        dm()->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(Satz);
    if (fehler.failed())
        DialogService::instance().showMessage(QStringLiteral("Das aktive Team konnte nicht aus dem Eintrag übernommen werden: ")
                                              + fehler.reason());
}

// ---- clicks ----

void TFrameTagInfo::ListView_UebersichtItemClick(int row)
{
    // The events processed below can deliver a second click queued meanwhile; acting on it too
    // would make a second new record beside the first.
    const ReentryGuard::Entry lauf = FKlickGuard.enter();
    if (!lauf)
        return;
    runHandler([&] { UebersichtKlick(row); }, QStringLiteral("Der Eintrag konnte nicht geöffnet werden: "));
    FSpeichern = true;
}

void TFrameTagInfo::UebersichtKlick(int row)
{
    Tdm* d = dm();
    // Nobody logged in: no record is opened, locked or made.
    if (!d || !FHost.Angemeldet() || row < 0 || row >= ListView_Uebersicht->count() || ListView_Uebersicht->item(row).isHeader())
        return;
    const RowItem geklickt = ListView_Uebersicht->item(row);
    const std::uint64_t aufbau = FNeuaufbauten;
    FSpeichern = false;
    QApplication::processEvents();
    // A report handled meanwhile may have begun a build in pieces: the click acts on the list
    // that build makes, as it would on one the report had built at once.
    SchliesseAufbauAb();
    if (FNeuaufbauten != aufbau) {
        // A report handled meanwhile rebuilt the list (and set the store flag): the click acts on
        // the row it was meant for, or on nothing when that row is gone.
        FSpeichern = false;
        row = FindeZeileWieder(geklickt);
        if (row < 0)
            return;
    }
    const RowItem it = ListView_Uebersicht->item(row);
    const QString typ = it.partText(kTyp).trimmed();
    int status = 0;
    if (!typ.right(3).toUpper().endsWith(QStringLiteral("NEU"))) {
        bool ok = false;
        status = it.partText(kStatus).toInt(&ok);
        if (!ok)
            status = 20;
    }
    if (typ == QLatin1String("ZPZ")) {
        if (status < 3) {
            FHost.LadeZPZInEingabe(satzVon(it));
            d->ZPZ_AktuelleMobileIDschreibe(FHost.EditZPZ().MobileID);
            if (d->FBER_Teamerfassung && d->FBER_TeamPraesenzzeit && !d->FBER_TeamLight)
                TeamAktiveLPEAusEintrag(FHost.EditZPZ(), true);
            FHost.ZeigeBereich(1, true);
            FHost.TerminalTimerSchalten(false);
        }
    } else if (typ == QLatin1String("ZPZNEU")) {
        NeuePraesenzzeit();
    } else if (typ == QLatin1String("ZER") && FEditor) {
        FEditor->LadeZERInEingabe(satzVon(it));
        if (d->FBER_Teamerfassung && !d->FBER_TeamLight)
            TeamAktiveLPEAusEintrag(FEditor->Eintrag(), false);
        const RowPart* acc = it.part(kAccessory);
        if (acc && acc->visible) {
            FHost.ZeigeBereich(2, true);
            FEditor->SetzeBearbeitenButtons(false);
            FEditor->SetzeFertigText(QStringLiteral("Neu"));
            FHost.TerminalTimerSchalten(false);
        } else {
            FHost.ZeigeBereich(2, false);
            FEditor->ZeigeNurAnsicht();
        }
    } else if (typ == QLatin1String("ZERNEU") && FEditor) {
        const std::int32_t neu = d->ZER_Neu(TDateTime(d->Arbeitsdatum.dateOnly().value() + Clock::now().timeOnly().value()));
        if (neu == 0 || neu == -1) {
            MeldeNeuFehlgeschlagen();
        } else {
            FEditor->LadeZERInEingabe(neu);
            FEditor->SperreEintrag(true);
            FEditor->SetzeBearbeitenButtons(true);
            FHost.ZeigeBereich(2, true);
            ListView_Uebersicht->setItemIndex(-1);
            FHost.TerminalTimerSchalten(false);
        }
    }
    QApplication::processEvents();
    FSpeichern = true;
    // What the synchronisation stored before or during the click (its report may still be to
    // come, or the click was handled inside another report): once the click is done the list
    // shows what the file holds, the record the click made included.
    ZeigeTagesUebersicht(isEnabled(), true);
}

int TFrameTagInfo::FindeZeileWieder(const RowItem& geklickt) const
{
    const QString typ = geklickt.partText(kTyp).trimmed();
    const bool starter = typ == QLatin1String("ZPZNEU") || typ == QLatin1String("ZERNEU");
    std::optional<RecordKey> satz;
    if (!starter) {
        if (typ != QLatin1String("ZPZ") && typ != QLatin1String("ZER"))
            return -1;
        satz = ZerStatements::aktuellerSchluessel(*dm(), typ == QLatin1String("ZPZ") ? ZerStatements::Praesenz : ZerStatements::Zeiten,
                                                  satzVon(geklickt));
        if (!satz)
            return -1;
    }
    for (int i = 0; i < ListView_Uebersicht->count(); ++i) {
        const RowItem& zeile = ListView_Uebersicht->item(i);
        if (zeile.isHeader() || zeile.partText(kTyp).trimmed() != typ)
            continue;
        if (starter)
            return i;
        const RecordKey k = satzVon(zeile);
        if (k.id == satz->id && k.MobileID == satz->MobileID)
            return i;
    }
    return -1;
}

void TFrameTagInfo::MeldeNeuFehlgeschlagen()
{
    // A click that makes nothing would leave the user guessing; the store said why in its log.
    if (!Tdm::MeldeSpeicherVoll())
        DialogService::instance().showMessage(QStringLiteral("Der Eintrag konnte nicht angelegt werden."));
}

void TFrameTagInfo::NeuePraesenzzeit()
{
    Tdm* d = dm();
    const TDateTime jetzt = Clock::now();
    const std::int32_t neu = d->ZPZ_Neu(TDateTime(d->Arbeitsdatum.dateOnly().value() + jetzt.timeOnly().value()), d->AktuelleLPE);
    if (neu == 0 || neu == -1) {
        MeldeNeuFehlgeschlagen();
        return;
    }
    FHost.LadeZPZInEingabe(neu);
    d->ZPZ_AktuelleMobileIDschreibe(FHost.EditZPZ().MobileID);
    // The editor is not shown; the running record takes the starter row's place when the click
    // rebuilds the list from the file.
    ListView_Uebersicht->setItemIndex(-1);
    d->UpdateRestart();
}

void TFrameTagInfo::ListView_UebersichtUpdateObjects(int row)
{
    if (row < 0 || row >= ListView_Uebersicht->count())
        return;
    RowItem& it = ListView_Uebersicht->item(row);
    if (it.isHeader())
        return;
    const int W = ListView_Uebersicht->width();
    const QString typ = it.partText(kTyp).trimmed();
    for (RowPart& p : it.parts())
        if (p.kind == RowPartKind::Text && p.name != kTyp && p.name != kStatus && p.text.isEmpty())
            p.visible = false;
    if (typ == QLatin1String("ZPZ") || typ == QLatin1String("ZER")) {
        if (RowPart* bis = it.part(kBis))
            bis->color = QColor::fromRgba(bis->text == kOffen ? Rot : ZeitFarbe);
        if (typ == QLatin1String("ZER")) {
            if (RowPart* z = it.part(kZusatz))
                z->width = W - 45;
            if (RowPart* ka = it.part(kKA))
                ka->width = W - 155;
        }
        if (RowPart* team = it.part(kTeam); team && team->visible)
            team->width = W - 75;
        bool ok = false;
        int status = it.partText(kStatus).toInt(&ok);
        if (!ok)
            status = 20;
        if (RowPart* acc = it.part(kAccessory))
            acc->visible = status < 3;
    } else if (typ == QLatin1String("ZERNEU") || typ == QLatin1String("ZPZNEU")) {
        // Both starter rows follow the list's width; the first build runs before the list is sized.
        if (RowPart* z = it.part(kZusatz))
            z->width = W - 20;
    }
}
