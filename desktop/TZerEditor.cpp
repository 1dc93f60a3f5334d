/*
 * A widget that edits one recorded entry of the working day. LadeZERInEingabe reads the row
 * through ZerStatements and shows one of two blocks, chosen by the entry's type and its cost
 * kind's time mode: von/bis times with hours, or a quantity. Each edit is written directly through
 * Tdm and locks the entry with SperreEintrag. Locking also records the entry's MobileID as the
 * current one and switches off the terminal's idle timer. Speichern or deleting unlocks the entry
 * and switches the timer back on. The time fields open a TZeitAuswahl, either a shared one or the
 * editor's own, whose OK runs the close rules that end in BerechneZERZeiten.
 */
#include "TZerEditor.h"
#include "FailureText.h"
#include "uikit/HandlerGuard.h"
#include "StoreOutcome.h"
#include "ZerStatements.h"

#include "Clock.h"
#include "TDayHost.h"
#include "DialogService.h"
#include "FailureNote.h"
#include "Formats.h"
#include "TFrameTagInfo.h"
#include "TimeEdit.h"
#include "DateEdit.h"
#include "NumericEdit.h"
#include "TextInputPanel.h"
#include "TimePickerPanel.h"
#include "TZeitAuswahl.h"
#include "Tdm.h"
#include "uikit/VisibilityFollower.h"
#include "uikit/WidgetNames.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Rounds to hundredths of an hour. For example, 100 minutes / 60 = 1.6667, which becomes 166.67,
// then 167, then 1.67. Exact halves follow the current floating-point rounding mode.
double zweiStellen(double v)
{
    return std::nearbyint(v * 100.0) / 100.0;
}

// A span's minutes are those of its time of day, so a span of exactly 24 hours counts none.
int minutenDerSpanne(int minuten)
{
    // Reduces any minute count to its minutes within a day. For example, 1500 gives 60, and -30
    // gives 1410.
    return ((minuten % 1440) + 1440) % 1440;
}

// Followed by ": " and the reason.
const QString kTeamNichtGespeichert = QStringLiteral("Der Eintrag konnte nicht für das Team gespeichert werden");
const QString kKostenNichtBerechnet = QStringLiteral("Die Kosten des Eintrags konnten nicht berechnet werden");

// A time counts as unset if the field is NULL, if it holds 00:00, or if its companion flag column
// is 1. So a stored 00:00 reads as unset even when the flag is not set.
bool zeitUnbelegt(const DbQuery& q, const char* feld, const char* nullFlag)
{
    const DbField& f = q.fieldByName(QString::fromLatin1(feld));
    return f.isNull() || f.asDateTime().timeOnly().msecOfDay() == 0 || q.fieldByName(QString::fromLatin1(nullFlag)).asInteger() == 1;
}

} // namespace

// The host, the speichern flag and the overview are held by reference, so they must outlive the
// editor. The fields are emptied after the build, while FObjektID, FKostenArt, FKostenStelle and
// FFaktura still hold their initial values.
TZerEditor::TZerEditor(TDayHost& host, bool& speichern, TFrameTagInfo& uebersicht, QWidget* parent, TZeitAuswahl* zeitAuswahl)
    : QWidget(parent), ZeitAuswahl(zeitAuswahl), FHost(host), FSpeichern(speichern), FUebersicht(uebersicht)
{
    setObjectName(QStringLiteral("Layout_Erfassung"));
    baueOberflaeche();
    LeereEingabefelder();
}

Tdm* TZerEditor::dm() const
{
    return Tdm::instance();
}

void TZerEditor::baueOberflaeche()
{
    auto* v = new QVBoxLayout(this);
    v->setSpacing(4);
    Label_DatumEingabe = named(new QLabel(this), "Label_DatumEingabe");
    DateEdit1 = named(new DateEdit(this), "DateEdit1");
    DateEdit1->hide();
    v->addWidget(Label_DatumEingabe);
    v->addWidget(DateEdit1);

    baueFelder(v);

    Layout_7_Zeit = named(new QWidget(this), "Layout_7_Zeit");
    auto* z = new QGridLayout(Layout_7_Zeit);
    z->setContentsMargins(0, 0, 0, 0);
    Layout_Erfassung_Zeit = named(new QWidget(Layout_7_Zeit), "Layout_Erfassung_Zeit");
    auto* zg = new QGridLayout(Layout_Erfassung_Zeit);
    TimeEdit_von = named(new TimeEdit(Layout_Erfassung_Zeit), "TimeEdit_von");
    TimeEdit_bis = named(new TimeEdit(Layout_Erfassung_Zeit), "TimeEdit_bis");
    TimeEdit_bis->setAllowEndOfDay(false);
    // Typing is off in both time fields. Times come in through the spinner, whose OK runs the
    // close rules that store them.
    TimeEdit_von->setReadOnly(true);
    TimeEdit_bis->setReadOnly(true);
    cbStopZER = named(new QCheckBox(QStringLiteral("STOPP"), Layout_Erfassung_Zeit), "cbStopZER");
    Label_Std100 = named(new QLabel(QStringLiteral("0,00"), Layout_Erfassung_Zeit), "Label_Std100");
    Button_EditZeitTotal = named(new QPushButton(QStringLiteral(">>"), Layout_Erfassung_Zeit), "Button_EditZeitTotal");
    Edit_ZeitTotal = named(new NumericEdit(Layout_Erfassung_Zeit), "Edit_ZeitTotal");
    Edit_ZeitTotal->setDecimals(2);
    Edit_ZeitTotal->setAllowNegative(true);
    Edit_ZeitTotal->setEmptyText(QStringLiteral("0"));
    Edit_ZeitTotal->hide();
    Button_LoescheVonBis = named(new QPushButton(QStringLiteral("X"), Layout_Erfassung_Zeit), "Button_LoescheVonBis");
    auto* labelVon = named(new QLabel(QStringLiteral("von"), Layout_Erfassung_Zeit), "Label_von");
    auto* labelBis = named(new QLabel(QStringLiteral("bis"), Layout_Erfassung_Zeit), "Label_bis");
    // An hours-only entry hides its times: their labels go with them.
    VisibilityFollower::follow(labelVon, TimeEdit_von);
    VisibilityFollower::follow(labelBis, TimeEdit_bis);
    zg->addWidget(labelVon, 0, 0);
    zg->addWidget(TimeEdit_von, 0, 1);
    zg->addWidget(labelBis, 0, 2);
    zg->addWidget(TimeEdit_bis, 0, 3);
    zg->addWidget(cbStopZER, 0, 4);
    zg->addWidget(Button_LoescheVonBis, 0, 5);
    zg->addWidget(Label_Std100, 1, 1);
    zg->addWidget(Button_EditZeitTotal, 1, 2);
    zg->addWidget(Edit_ZeitTotal, 1, 3);
    Layout_Erfassung_Menge = named(new QWidget(Layout_7_Zeit), "Layout_Erfassung_Menge");
    // The day above the quantity, as the times stand in two rows: the block is no wider than the
    // editor's other rows, so the day list keeps its width.
    auto* mengeSpalte = new QVBoxLayout(Layout_Erfassung_Menge);
    auto* tag = new QHBoxLayout();
    auto* m = new QHBoxLayout();
    mengeSpalte->addLayout(tag);
    mengeSpalte->addLayout(m);
    Label_AnzahlDatum = named(new QLabel(Layout_Erfassung_Menge), "Label_AnzahlDatum");
    DateEdit3 = named(new DateEdit(Layout_Erfassung_Menge), "DateEdit3");
    DateEdit3->hide();
    SpeedButton_StepperMinus = named(new QPushButton(QStringLiteral("-"), Layout_Erfassung_Menge), "SpeedButton_StepperMinus");
    Edit_Anzahl = named(new QLineEdit(QStringLiteral("1"), Layout_Erfassung_Menge), "Edit_Anzahl");
    // Room for the largest quantity with its decimals.
    Edit_Anzahl->setMinimumWidth(Edit_Anzahl->fontMetrics().horizontalAdvance(QStringLiteral("0000000,00")) + 16);
    SpeedButton_StepperPlus = named(new QPushButton(QStringLiteral("+"), Layout_Erfassung_Menge), "SpeedButton_StepperPlus");
    Label_Einheit = named(new QLabel(Layout_Erfassung_Menge), "Label_Einheit");
    // The unit and the day change with the kind, the material and the working day: the row keeps
    // room for the widest of them (a unit as long as "Stück"), so neither moves the column.
    Label_Einheit->setMinimumWidth(Label_Einheit->fontMetrics().horizontalAdvance(QStringLiteral("Stück")));
    int datumBreite = 0;
    for (int tag = 1; tag <= 7; ++tag)
        datumBreite = std::max(datumBreite, Label_AnzahlDatum->fontMetrics().horizontalAdvance(
                                                QStringLiteral("Anzahl eingeben: %1 00.00.0000").arg(Formats::germanDayName(tag, true))));
    Label_AnzahlDatum->setMinimumWidth(datumBreite);
    tag->addWidget(Label_AnzahlDatum, 1);
    tag->addWidget(DateEdit3);
    m->addWidget(SpeedButton_StepperMinus);
    m->addWidget(Edit_Anzahl, 1);
    m->addWidget(SpeedButton_StepperPlus);
    m->addWidget(Label_Einheit);
    // The times and the quantity take turns in one place, which keeps the room of the larger of
    // the two: choosing another kind neither moves the buttons below nor, with the quantity block
    // no wider than the other rows, widens the column (the day list would narrow and every
    // control to the right of it move, so the next click would land elsewhere).
    for (QWidget* block : {Layout_Erfassung_Zeit, Layout_Erfassung_Menge}) {
        QSizePolicy p = block->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        block->setSizePolicy(p);
    }
    z->addWidget(Layout_Erfassung_Zeit, 0, 0);
    z->addWidget(Layout_Erfassung_Menge, 0, 0, Qt::AlignTop);
    v->addWidget(Layout_7_Zeit);

    auto* knoepfe = new QWidget(this);
    auto* k = new QHBoxLayout(knoepfe);
    Button_LoescheZER = named(new QPushButton(QStringLiteral("Löschen"), knoepfe), "Button_LoescheZER");
    // Button_LoescheZERClick reads this tag. A value of 1 makes a click enable editing instead of
    // deleting, so a click on an entry that is not being edited never deletes it.
    Button_LoescheZER->setProperty("tag", 1);
    Button_Fortsetzen = named(new QPushButton(QStringLiteral("Fortsetzen"), knoepfe), "Button_Fortsetzen");
    Button_Fortsetzen->hide();
    Button_Fertig = named(new QPushButton(QStringLiteral("Speichern"), knoepfe), "Button_Fertig");
    k->addWidget(Button_LoescheZER);
    k->addWidget(Button_Fortsetzen);
    k->addWidget(Button_Fertig);
    v->addWidget(knoepfe);

    // Without a shared TZeitAuswahl the editor creates its own and places that panel in its own
    // column. A shared panel stays wherever its owner placed it.
    const bool eigenerSpinner = !ZeitAuswahl;
    if (eigenerSpinner)
        ZeitAuswahl = new TZeitAuswahl(this);
    Zeit_Panel = ZeitAuswahl->Zeit_Panel;
    if (eigenerSpinner)
        v->addWidget(Zeit_Panel);
    v->addStretch(1);

    connect(cbStopZER, &QCheckBox::clicked, this, &TZerEditor::cbStopZERClick);
    connect(Button_Fertig, &QPushButton::clicked, this, &TZerEditor::Button_FertigClick);
    connect(Button_Fortsetzen, &QPushButton::clicked, this, &TZerEditor::Button_FortsetzenClick);
    connect(Button_LoescheZER, &QPushButton::clicked, this, &TZerEditor::Button_LoescheZERClick);
    connect(Button_LoescheVonBis, &QPushButton::clicked, this, &TZerEditor::Button_LoescheVonBisClick);
    // OK on each field runs that field's close rule, which checks and stores the time.
    ZeitAuswahl->verbinde(TimeEdit_von, QStringLiteral("Tätigkeit - VON"), [this] { TimeEdit_vonClosePicker(); });
    ZeitAuswahl->verbinde(TimeEdit_bis, QStringLiteral("Tätigkeit - BIS"), [this] { TimeEdit_bisClosePicker(); });
    verbindeFelder();
}

// ---- state ----

int TZerEditor::AktuellerTyp() const
{
    Tdm* d = dm();
    // With no Tdm the type reads as 0.
    return d ? d->AktuellerZerTyp : 0;
}

// Reads the time mode of the chosen cost kind. Mode 2 records hours only: the loading and
// calculating code clears the times for it. A missing Tdm, no cost kind, or a read failure all
// give 0.
int TZerEditor::ZeitModus() const
{
    Tdm* d = dm();
    if (!d || FKostenArt.isEmpty())
        return 0;
    try {
        return d->GibKAStdETyp(FKostenArt);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Editor: Zeitart der Kostenart nicht gelesen, von-bis mit Stunden angenommen"));
        return 0;
    }
}

// With this right the times cannot be chosen by hand. BereichZeigen and SetzeBearbeitenButtons
// disable the time fields, and cbStopZERClick stores the stop time directly.
bool TZerEditor::StartStopRecht() const
{
    Tdm* d = dm();
    return d && d->GibBerechtigungBoolean(QStringLiteral("BER_ZER_startstop"), d->AktuelleLPE);
}

void TZerEditor::SetzeFertigText(const QString& text)
{
    Button_Fertig->setText(text);
}

void TZerEditor::ZeigeNurAnsicht()
{
    Button_Fertig->hide();
    setEnabled(false);
}

void TZerEditor::BereichZeigen(bool enabled)
{
    ZeigeFelderNachRechten();
    ZeigeArbeitsdatum();
    // The argument only controls the save button. The time fields follow the start-stop right
    // instead.
    const bool zeitenFrei = !StartStopRecht();
    TimeEdit_von->setEnabled(zeitenFrei);
    TimeEdit_bis->setEnabled(zeitenFrei);
    Button_EditZeitTotal->setVisible(zeitenFrei);
    Edit_ZeitTotal->hide();
    Button_Fertig->setVisible(enabled);
}

void TZerEditor::ZeigeArbeitsdatum()
{
    if (Tdm* d = dm()) {
        Label_DatumEingabe->setText(d->GibDatumAlsStringFuerEingabefeld(d->Arbeitsdatum, QString()));
        Label_AnzahlDatum->setText(d->GibDatumAlsStringFuerEingabefeld(d->Arbeitsdatum, QStringLiteral("Anzahl eingeben:")));
    }
}

void TZerEditor::nachTageswechsel()
{
    // After a day change the entry is released and forgotten, and the editor stays disabled until
    // an entry is loaded.
    ZeigeKeinenEintrag();
    setEnabled(false);
}

void TZerEditor::ZeigeKeinenEintrag()
{
    // An entry locked here is let go before the editor forgets it: nothing else would unlock it,
    // and a restart would reopen it for whoever is logged in then.
    GibGesperrtenEintragFrei();
    SchliesseTextEingabe(false);
    DateEdit1->hide();
    DateEdit3->hide();
    SetzeNeuenEintrag(0);
    FObjektTyp = 4;
    FObjektID = 0;
    FObjektAuswahl = awtNone;
    FKostenArt.clear();
    FKostenStelle.clear();
    FFaktura = QStringLiteral("V");
    FBezeichnung.clear();
    FZusatztext.clear();
    // This runs after the values above are reset, because each of its checks tests one of them.
    // That way every field is cleared.
    LeereEingabefelder();
    Label_Std100->setText(QStringLiteral("0,00"));
    Edit_ZeitTotal->hide();
    cbStopZER->hide();
    Button_Fortsetzen->hide();
    Button_LoescheVonBis->hide();
    // No kind and no type is pressed, and no button acts on an entry.
    for (QPushButton* b : {SpeedButton_Zeit, SpeedButton_Material, SpeedButton_Spesen, SpeedButton_km, SpeedButton_Intern,
                           SpeedButton_Adresse, SpeedButton_Auftrag, SpeedButton_WerkAuftrag, SpeedButton_Projekt})
        b->setChecked(false);
    Button_LoescheZER->setText(QStringLiteral("Löschen"));
    Button_LoescheZER->setProperty("tag", 1);
    Button_Fertig->hide();
    ZeigeArbeitsdatum();
}

void TZerEditor::LeereEingabefelder()
{
    // Each field is cleared only when its backing value is empty, so an object or cost kind chosen
    // earlier stays on screen.
    if (FObjektID == 0)
        Edit_ART->clear();
    if (FKostenArt.isEmpty()) {
        Edit_KA->clear();
        Edit_Bezeichnung->clear();
        Memo_Zusatztext->clear();
    }
    if (FKostenStelle.isEmpty())
        Edit_KS->clear();
    // The code starts as "V" until one is chosen; the buttons show it either way.
    if (FFaktura.isEmpty() || FFaktura == QLatin1String("V"))
        SetzeFakturaNachCode(QStringLiteral("V"), true);
    Layout_6_Text->hide();
    Layout_7_Zeit->hide();
    TimeEdit_von->setTime(TDateTime());
    TimeEdit_bis->setTime(TDateTime());
}

// ---- loading ----

void TZerEditor::LadeZERInEingabe(const RecordKey& Satz)
{
    Tdm* d = dm();
    if (!d)
        return;
    try {
        d->FuelleFBERvariablen();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Editor: Rechte der Person nicht gelesen, die bisherigen bleiben"));
    }
    // Internal entries are allowed unless the person's type right starts with '0'. An empty right
    // allows them. Speichern refuses an internal entry when this is false.
    FInternErlaubt = d->FBER_Typ.isEmpty() || d->FBER_Typ.at(0) != QLatin1Char('0');
    Button_LoescheVonBis->hide();
    try {
        // The same row of the same tenant that the editor's stores then write.
        auto q = ZerStatements::select(*d, Satz, QStringLiteral("*"));
        // If the key finds no row, the editor keeps what it showed before.
        if (q->eof())
            return;
        const RecordKey geladen = ZerStatements::schluesselAusZeile(*q, ZerStatements::Zeiten);
        // FEditZER_MobileID is the value that the lock bookkeeping compares:
        // GibGesperrtenEintragFrei, SperreEintrag and FeldGespeichert all use it.
        FEditZER_ID = geladen.id;
        FEditZER_MobileID = geladen.MobileID;
        FEditZER_LPE = geladen.person;
        FEditZER_ERFDAT = geladen.erfasst;
        // The type is kept in Tdm, not in the editor, because AktuellerTyp reads it back from
        // there.
        d->AktuellerZerTyp = q->fieldByName(QStringLiteral("ZER_Type")).asInteger();

        int belegId = 0;
        // The kind is returned and the object ID comes back through belegId. The kind's short
        // letter selects the type button and the picker the host will open; an unknown letter
        // gives awtNone.
        const TObjektTyp typ = d->GibBelegTypVonZER(Eintrag(), belegId);
        FObjektTyp = int(typ);
        FObjektID = belegId;
        const QString kurz = Tdm::gibKuzrzeichenZuTyp(typ);
        SetzeTypNachKuerzel(kurz);
        FObjektAuswahl = kurz == QLatin1String("A")   ? awtAdresse
                         : kurz == QLatin1String("B") ? awtAuftrag
                         : kurz == QLatin1String("P") ? awtProjekt
                         : kurz == QLatin1String("W") ? awtWerkauftrag
                         : kurz == QLatin1String("I") ? awtArt
                                                      : awtNone;
        Edit_ART->setText(d->GibAuftragAlsText(*q, true));
        FKostenStelle = q->fieldByName(QStringLiteral("ZER_ZKS")).asString();
        Edit_KS->setText(FKostenStelle + QStringLiteral(" - ") + d->GibKSBezVonKS(FKostenStelle));
        FFaktura = q->fieldByName(QStringLiteral("ZER_Verrechnen")).asString();
        SetzeFakturaNachCode(FFaktura, true);
        SetzeArtNachTyp(d->AktuellerZerTyp);
        FBezeichnung = q->fieldByName(QStringLiteral("ZER_Bezeichnung")).asString();
        Edit_Bezeichnung->setText(FBezeichnung);
        FZusatztext = q->fieldByName(QStringLiteral("ZER_Text")).asString();
        Memo_Zusatztext->setPlainText(FZusatztext);
        // The text block appears only when the entry has additional text.
        Layout_6_Text->setVisible(!FZusatztext.isEmpty());

        const TDateTime von = q->fieldByName(QStringLiteral("ZER_von")).asDateTime();
        const TDateTime bis = q->fieldByName(QStringLiteral("ZER_bis")).asDateTime();
        const double std100 = q->fieldByName(QStringLiteral("ZER_Std100")).asFloat();
        TimeEdit_von->setTime(von.timeOnly());
        TimeEdit_bis->setTime(bis.timeOnly());
        Label_Std100->setText(Formats::formatFloat(QStringLiteral("0.00"), std100));
        Edit_ZeitTotal->setText(Formats::formatFloat(QStringLiteral("0.00"), std100));

        // Fortsetzen is offered only when the working day is today.
        const bool heute = d->Arbeitsdatum.dateOnly() == Clock::today();
        // Deleting is hidden for working days older than the oldest date whose times may still be
        // changed.
        Button_LoescheZER->setVisible(!(d->Arbeitsdatum.dateOnly() < d->GibDatumMaxAlterDerZeiten().dateOnly()));
        Button_Fortsetzen->hide();

        const int art = d->AktuellerZerTyp;
        // Shared by the time types and the count types. The time or quantity block appears only
        // once a cost kind is set.
        const auto kostenArtZeigen = [&] {
            FKostenArt = q->fieldByName(QStringLiteral("ZER_ZKA")).asString();
            Edit_KA->setText(FKostenArt + QStringLiteral(" - ") + d->GibKABezVonKA(FKostenArt));
            Label_KAVorne->setText(QStringLiteral("KA"));
            Layout_7_Zeit->setVisible(!FKostenArt.isEmpty());
        };
        // Types 0 to 3 record times. Types 4, 5 and 6 record a count (5 counts km), and type 9
        // records a material quantity. Any other type shows neither block.
        if (art >= 0 && art <= 3) {
            kostenArtZeigen();
            Layout_Erfassung_Zeit->show();
            Layout_Erfassung_Menge->hide();
            if (!FKostenArt.isEmpty()) {
                const bool vonUnbelegt = zeitUnbelegt(*q, "ZER_von", "VonIstNULL");
                const bool bisUnbelegt = zeitUnbelegt(*q, "ZER_bis", "BisIstNULL");
                const double total = std100;
                switch (ZeitModus()) {
                case 0: {
                    TimeEdit_von->show();
                    TimeEdit_bis->show();
                    Button_EditZeitTotal->show();
                    Label_Std100->show();
                    Edit_ZeitTotal->hide();
                    cbStopZER->setVisible(!d->ZER_gibIstKomplett(Eintrag()));
                    // Neither time set but hours present means an hours-only entry. For example,
                    // 2.5 hours with no times hides both time fields and the stop box.
                    if (vonUnbelegt && bisUnbelegt && std100 != 0) {
                        TimeEdit_von->hide();
                        TimeEdit_bis->hide();
                        cbStopZER->hide();
                    } else if (!vonUnbelegt && bisUnbelegt && std100 == 0) {
                        cbStopZER->show();
                    }
                    // Continue is offered for today's entries, except for a running one that has
                    // no hours yet.
                    Button_Fortsetzen->setVisible(heute && !(total <= 0 && cbStopZER->isVisibleTo(this)));
                    break;
                }
                case 1:
                    TimeEdit_von->show();
                    TimeEdit_bis->show();
                    Label_Std100->show();
                    Edit_ZeitTotal->hide();
                    // In mode 1 the total-hours button needs a stored start time that is greater
                    // than 0.
                    Button_EditZeitTotal->setVisible(!q->fieldByName(QStringLiteral("ZER_von")).isNull() && von.value() > 0);
                    cbStopZER->setVisible(!d->ZER_gibIstKomplett(Eintrag())
                                          || (von.timeOnly().msecOfDay() != 0 && bis.timeOnly().msecOfDay() == 0 && std100 == 0));
                    Button_Fortsetzen->setVisible(!cbStopZER->isVisibleTo(this) && heute);
                    break;
                // Hours only: the time fields are emptied and hidden, and only the hours remain.
                default:
                    TimeEdit_von->hide();
                    TimeEdit_bis->hide();
                    TimeEdit_von->setTime(TDateTime());
                    TimeEdit_bis->setTime(TDateTime());
                    Edit_ZeitTotal->hide();
                    Label_Std100->show();
                    Button_EditZeitTotal->hide();
                    cbStopZER->hide();
                    Button_Fortsetzen->setVisible(total > 0 && heute);
                    break;
                }
                // With nurAnzeigen set, this only brings the hours label in line with the times.
                // Nothing is stored.
                BerechneZERZeiten(true, false);
            }
        } else if (art == 4 || art == 6 || art == 5) {
            kostenArtZeigen();
            Layout_Erfassung_Zeit->hide();
            Layout_Erfassung_Menge->show();
            Label_Einheit->setText(art == 5 ? QStringLiteral("km") : QStringLiteral("x"));
            // Kilometres come from the integer ZER_Km column. Every other count comes from
            // ZER_Std100.
            Edit_Anzahl->setText(art == 5 ? QString::number(q->fieldByName(QStringLiteral("ZER_Km")).asInteger()) : KurzeZahl(std100));
        } else if (art == 9) {
            const int matId = q->fieldByName(QStringLiteral("ZER_MAT_ID")).asInteger();
            // The material ID is kept as text in FKostenArt. That lets Speichern's cost-kind check
            // pass once a material is chosen.
            FKostenArt = QString::number(matId);
            Edit_KA->setText(d->GibMaterialBezeichnungZuMatID(matId, true));
            Label_KAVorne->setText(QStringLiteral("Mat"));
            Label_Einheit->setText(d->GibMengenEinheitZuMatID(matId));
            Edit_Anzahl->setText(KurzeZahl(std100));
            Layout_Erfassung_Zeit->hide();
            Layout_Erfassung_Menge->show();
            Layout_7_Zeit->setVisible(!FKostenArt.isEmpty());
        }
    } catch (const std::exception&) {
        // An exception partway through leaves fields filled up to the point of failure, and the
        // entry key may already be replaced.
        FailureText::logCaught(QStringLiteral("Editor: Eintrag nicht ganz gelesen, der Editor zeigt, was gelesen wurde"));
        // A row that cannot be read leaves the editor as far as it got.
    }
}

// ---- hours ----

void TZerEditor::BerechneZERZeiten(bool nurAnzeigen, bool ausTotal)
{
    Tdm* d = dm();
    if (!d)
        return;
    // nurAnzeigen stops after the label is updated. ausTotal takes the hours in Label_Std100 as
    // the source and derives the end time from them; otherwise the hours come from the times.
    const int modus = ZeitModus();
    const double H = Formats::parseGermanFloat(Label_Std100->text()).value_or(0.0);
    // The hours are read from the German-formatted label, and unparsable text gives 0. For
    // example, 1,75 becomes 105 minutes.
    const int hMinuten = int(std::nearbyint(H * 60.0));
    bool vonIstNull = false, bisIstNull = false;
    try {
        // These flags say whether the start (1) and the end (2) are stored as NULL. If the read
        // fails, both count as set.
        vonIstNull = d->ZeitenGibIstNull(Eintrag(), true, 1);
        bisIstNull = d->ZeitenGibIstNull(Eintrag(), true, 2);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Editor: ob von- und bis-Zeit fehlen, nicht gelesen, beide gelten als gesetzt"));
    }
    int vonMin = TimeEdit_von->minutesOfDay();
    int bisMin = TimeEdit_bis->minutesOfDay();
    int dauer = 0;
    double stunden = H;
    bool startUnbelegt = false;

    if (!ausTotal) {
        // Hours-only mode keeps no times. The hours become the duration and the start counts as
        // unset.
        if (modus == 2) {
            vonMin = bisMin = 0;
            startUnbelegt = true;
            dauer = H > 0 ? hMinuten : 0;
        } else {
            if (bisMin == 0 && !bisIstNull)
                bisMin += 1440;   // an end of 00:00 is 24:00 of the same day
            // For example, 08:15 to 12:00 is 495 to 720, giving 225 minutes and 3.75 hours. An end
            // of 00:00 after 08:00 gives 960 minutes and 16.00 hours.
            if (bisMin > vonMin) {
                dauer = minutenDerSpanne(bisMin - vonMin);
                stunden = zweiStellen(dauer / 60.0);
                Label_Std100->setText(Formats::formatFloat(QStringLiteral("0.00"), stunden));
            } else if (modus == 1 || vonMin != 0) {
                dauer = 0;
                stunden = 0;
                Label_Std100->setText(Formats::formatFloat(QStringLiteral("0.00"), 0.0));
            } else {
                // Start 00:00 with no later end: the hours shown stay the entry's duration.
                dauer = H > 0 ? hMinuten : 0;
                // A start of 00:00 counts as unset only when it is stored as NULL, not when it is
                // a real midnight start.
                startUnbelegt = vonIstNull;
            }
        }
    } else if (modus == 2) {
        TimeEdit_von->setTime(TDateTime());
        TimeEdit_bis->setTime(TDateTime());
        vonMin = bisMin = 0;
        startUnbelegt = true;
        dauer = H > 0 ? hMinuten : 0;
        cbStopZER->hide();
    } else {
        // The end is the start plus the hours, wrapped within the day. For example, 22:00 plus 3
        // hours gives 60, which is 01:00. If the start is unset, the end is cleared.
        if (vonMin == 0 && vonIstNull)
            TimeEdit_bis->setTime(TDateTime());
        else
            TimeEdit_bis->setTime(TDateTime::fromMinutes((vonMin + (H > 0 ? hMinuten : 0)) % 1440));
        if (H > 0)
            dauer = hMinuten;
        cbStopZER->hide();
        // In mode 0, entering a total turns the entry into an hours-only one, so the times are not
        // stored.
        if (modus == 0) {
            vonMin = bisMin = 0;
            startUnbelegt = true;
        } else {
            vonMin = TimeEdit_von->minutesOfDay();
            bisMin = TimeEdit_bis->minutesOfDay();
            // An end at or before the start lies on the next day. For example, 22:00 to 01:00
            // gives bisMin 1500, and 08:00 plus 24 hours gives 1920.
            if (bisMin < vonMin || (bisMin == vonMin && dauer > 0))
                bisMin += 1440;
        }
    }
    if (nurAnzeigen)
        return;

    // Marks an entry that has a start but no end. An entry with an unset start is never marked
    // this way.
    const bool nurVonZeit = startUnbelegt ? false : bisIstNull;
    d->ZER_speichernZeiten(Eintrag(), TDateTime::fromMinutes(vonMin), TDateTime::fromMinutes(bisMin), TDateTime::fromMinutes(minutenDerSpanne(dauer)),
                           stunden, nurVonZeit, startUnbelegt);
    // A cost calculation that fails is reported, and the times stay stored.
    OhneFehler(kKostenNichtBerechnet, [&] { d->ZER_speichernKosten(Eintrag()); });
    d->ZER_speichernIstKomplett(Eintrag(), true);
    // Every store of the times locks the entry for editing again.
    SperreEintrag(true);
    FUebersicht.ZeigeTagesUebersicht(false, false);
}

// ---- lock and field groups ----

bool TZerEditor::FeldGespeichert(const std::function<void()>& speichern)
{
    // The watch notices failures reported while the store runs, and reason gives the text for the
    // message.
    const FailureWatch fehler;
    speichern();
    if (!fehler.failed()) {
        FFeldFehlerGesagtFuer = 0;
        return true;
    }
    // The message is shown once per entry. Further failures on the same MobileID stay silent until
    // a store succeeds and resets the marker to 0.
    if (FFeldFehlerGesagtFuer == FEditZER_MobileID)
        return false;
    FFeldFehlerGesagtFuer = FEditZER_MobileID;
    // A full disk is said as after any input.
    if (!Tdm::MeldeSpeicherVoll())
        DialogService::instance().showMessage(QStringLiteral("Die Eingabe konnte nicht gespeichert werden: %1. Der Eintrag bleibt, "
                                                             "wie er zuletzt gespeichert wurde; „Speichern“ versucht es erneut.")
                                                  .arg(fehler.reason()));
    return false;
}

void TZerEditor::SperreEintrag(bool sperren)
{
    Tdm* d = dm();
    if (!d)
        return;
    // Only locking goes through FeldGespeichert. Unlocking writes directly and reports nothing.
    if (sperren)
        FeldGespeichert([&] { d->ZER_SetzeSperre(Eintrag(), true); });
    else
        d->ZER_SetzeSperre(Eintrag(), false);
    FUebersicht.SetzeGesperrt(sperren);
    if (sperren) {
        Button_Fertig->setText(QStringLiteral("Speichern"));
        // Every store locks again; the setting is written only when it changes.
        if (d->Zer_AktuelleMobileIDlese() != FEditZER_MobileID)
            d->ZER_AktuelleMobileIDschreibe(FEditZER_MobileID);
        // While an entry is being edited, the cloud thread ends and the idle timer is off, so the
        // lock screen cannot fall over an open edit.
        FHost.BeendeCloudThread();
        FHost.TerminalTimerSchalten(false);
    } else {
        Button_Fertig->setText(QStringLiteral("Neu"));
        // Unlocking clears the current MobileID, so no entry is named as locked any longer.
        d->ZER_AktuelleMobileIDschreibe(0);
    }
}

void TZerEditor::GibGesperrtenEintragFrei()
{
    Tdm* d = dm();
    // The setting names the entry that is locked for editing.
    if (d && FEditZER_MobileID != 0 && d->Zer_AktuelleMobileIDlese() == FEditZER_MobileID)
        SperreEintrag(false);
}

void TZerEditor::ZeigeGesperrt()
{
    // Changes only what is shown. Nothing is written to the database.
    FUebersicht.SetzeGesperrt(true);
    Button_Fertig->setText(QStringLiteral("Speichern"));
    SetzeBearbeitenButtons(true);
}

void TZerEditor::SetzeBearbeitenButtons(bool enabled)
{
    for (QWidget* w : {ColorBox1, ColorBox3, Layout_2_ART, Layout_KA, Layout_3_KS, Layout_4_Fakt, static_cast<QWidget*>(Edit_Bezeichnung), static_cast<QWidget*>(Button2),
                       static_cast<QWidget*>(Memo_Zusatztext), Layout_Erfassung_Menge, static_cast<QWidget*>(Button_EditZeitTotal),
                       static_cast<QWidget*>(Button_LoescheVonBis), static_cast<QWidget*>(cbStopZER), static_cast<QWidget*>(Edit_ZeitTotal),
                       static_cast<QWidget*>(TimeEdit_von), static_cast<QWidget*>(TimeEdit_bis),
                       static_cast<QWidget*>(Label_DatumEingabe)})
        w->setEnabled(enabled);
    if (enabled) {
        // Enabling everything above would also free the times, so the start-stop right is applied
        // again afterwards.
        const bool zeitenFrei = !StartStopRecht();
        TimeEdit_von->setEnabled(zeitenFrei);
        TimeEdit_bis->setEnabled(zeitenFrei);
        Button_EditZeitTotal->setVisible(zeitenFrei);
        // Cost centre and billing stay read-only where the rights say so.
        if (Tdm* d = dm()) {
            Layout_3_KS->setEnabled(d->FBER_KS == 2);
            Layout_4_Fakt->setEnabled(d->FBER_Fakt == 2);
        }
    }
    Edit_ZeitTotal->hide();
    if (Layout_TeamZER)
        Layout_TeamZER->setEnabled(enabled);
    Button_LoescheZER->setText(enabled ? QStringLiteral("Löschen") : QStringLiteral("Bearbeiten"));
    // Tag 0 deletes on the next click, and tag 1 enables editing instead, matching the button's
    // text.
    Button_LoescheZER->setProperty("tag", enabled ? 0 : 1);
}

// ---- stop ----

void TZerEditor::cbStopZERClick()
{
    Tdm* d = dm();
    // Only a logged-in person can stop an entry.
    if (!d || !FHost.Angemeldet())
        return;
    // The box is cleared at once because it works as a button. It is hidden until a cancel in the
    // spinner shows it again.
    cbStopZER->setChecked(false);
    // Suggests the end as now, rounded by the person's rule and never before the start.
    const int ende = TZeitAuswahl::StoppEnde(TimeEdit_von->minutesOfDay());
    TimeEdit_bis->setTime(TDateTime::fromMinutes(ende));
    cbStopZER->hide();
    // With the start-stop right the suggested end is stored at once, without opening the spinner.
    if (StartStopRecht()) {
        TimeEdit_bisClosePicker();
        return;
    }
    // The mark is set before the spinner opens, so that cancelling brings the box back.
    ZeitAuswahl->SetzeStoppPending(TZeitAuswahl::Stopp::Zer, cbStopZER);
    ZeitAuswahl->ZeigeZeitAuswahl(TimeEdit_bis);
}

bool TZerEditor::EndeVorBeginnAbgelehnt()
{
    Tdm* d = dm();
    const int bis = TimeEdit_bis->minutesOfDay();
    // An end of 00:00 is midnight, the end of the day.
    if (bis == 0 || bis >= TimeEdit_von->minutesOfDay() || ZeitModus() == 2)
        return false;
    DialogService::instance().showMessage(QStringLiteral("Die bis-Zeit darf nicht vor der von-Zeit liegen!"));
    try {
        auto q = ZerStatements::select(*d, Eintrag(), QStringLiteral("ZER_Von, ZER_Bis, BisIstNULL, komplett"));
        if (!q->eof()) {
            TimeEdit_von->setTime(q->fieldByName(QStringLiteral("ZER_Von")).asDateTime().timeOnly());
            TimeEdit_bis->setTime(q->fieldByName(QStringLiteral("ZER_Bis")).asDateTime().timeOnly());
            // A running entry keeps its stop box.
            if (q->fieldByName(QStringLiteral("BisIstNULL")).asInteger() == 1 && q->fieldByName(QStringLiteral("komplett")).asInteger() == 1)
                cbStopZER->show();
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Editor: Stopp-Knopf des Eintrags nicht geprüft"));
    }
    return true;
}

void TZerEditor::TimeEdit_bisClosePicker()
{
    Tdm* d = dm();
    if (!d || EndeVorBeginnAbgelehnt())
        return;
    // The entry's NULL flags for its times are updated before BerechneZERZeiten reads them back
    // through ZeitenGibIstNull.
    d->ZeitenSetzeIstNull(Eintrag(), true, false, true, false, false);
    BerechneZERZeiten(false, false);
}

void TZerEditor::TimeEdit_vonClosePicker()
{
    Tdm* d = dm();
    if (!d)
        return;
    bool mitEnde = false;
    try {
        // If the read fails, the entry is treated as having no end, so only the start is stored.
        mitEnde = d->ZER_gibIstKomplett(Eintrag()) && !d->ZeitenGibIstNull(Eintrag(), true, 2);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Editor: ob der Eintrag ein Ende hat, nicht gelesen, er gilt als ohne Ende"));
    }
    // The order check applies only to an entry that already has an end.
    if (mitEnde && EndeVorBeginnAbgelehnt())
        return;
    d->ZeitenSetzeIstNull(Eintrag(), true, true, false, false, false);
    if (mitEnde) {
        BerechneZERZeiten(false, false);
        return;
    }
    // Without an end, only the start is stored, with no duration and 0 hours. The entry is then a
    // running one that the stop box can end.
    d->ZER_speichernZeiten(Eintrag(), TimeEdit_von->time(), TDateTime(), TDateTime(), 0, true, false);
    SperreEintrag(true);
    FUebersicht.ZeigeTagesUebersicht(false, false);
}

// ---- save, new, continue ----

void TZerEditor::Button_FertigClick()
{
    Tdm* d = dm();
    if (!d || FHost.BarcodeScanLaeuft() || !FHost.Angemeldet())
        return;
    // The button's text chooses the action: "Speichern" saves, and any other text, such as "Neu"
    // or "NEU", creates an entry.
    if (Button_Fertig->text() == QLatin1String("Speichern")) {
        Speichern();
        return;
    }
    // The new entry starts at the working day's date combined with the current clock time.
    const std::int32_t neu = d->ZER_Neu(TDateTime(d->Arbeitsdatum.dateOnly().value() + Clock::now().timeOnly().value()));
    // If ZER_Neu returns 0 or -1, no entry was created and nothing further happens.
    if (neu == 0 || neu == -1)
        return;
    SetzeNeuenEintrag(neu);
    // The object is stored first, because the cost centre is looked up from the object just
    // stored.
    d->ZER_speichernBeleg(neu, FObjektTyp, FObjektID);
    // The cost centre of the object the entry is booked on, looked up under that object's kind
    // (a scanned object is not the kind of the entry shown before).
    KostenstelleVonBelegSetzen();
    d->ZER_speichernKS(neu, FKostenStelle);
    d->ZER_speichernFAKT(neu, FFaktura);
    // Reloading shows the new row as it is stored, including its key.
    LadeZERInEingabe(neu);
    SperreEintrag(true);
    SetzeBearbeitenButtons(true);
    FHost.ZeigeBereich(2, true);
    Button_Fertig->setText(QStringLiteral("Speichern"));
    FUebersicht.ListView_Uebersicht->setItemIndex(-1);
    FHost.TerminalTimerSchalten(false);
}

void TZerEditor::Speichern()
{
    Tdm* d = dm();
    // The check runs before anything is stored, so a refused internal entry stays unchanged.
    if (FObjektTyp == int(TObjektTyp::Intern) && !FInternErlaubt) {
        DialogService::instance().showMessage(QStringLiteral("Sie müssen den Typ angeben!"));
        return;
    }
    if (FKostenArt.isEmpty()) {
        DialogService::instance().showMessage(QStringLiteral("Sie müssen eine Kostenart angeben!"));
        // Opens the cost kind picker so that one can be chosen at once.
        FHost.OeffneAuswahl(awtKostenArt);
        return;
    }
    FHost.BeendeCloudThread();
    const int art = AktuellerTyp();
    // Only types 0 to 4 and 6 can be copied for a team. Km (5) and material (9) are always saved
    // for the person alone.
    const bool teamArt = (art >= 0 && art <= 4) || art == 6;
    const bool teamRecht = d->FBER_Teamerfassung && teamArt;
    bool fuerTeam = false;
    if (teamRecht) {
        // If asking about team members fails, the failure is reported and nothing is saved.
        if (!runHandler([&] { fuerTeam = d->TeamAktiveTeamMitgliederVorhanden(); }, kTeamNichtGespeichert + QStringLiteral(": ")))
            return;
    }
    if (fuerTeam) {
        // A team save that fails leaves the entry locked in the editor, to be saved again.
        if (!TeamKopieFuerAlleSpeichern())
            return;
        // After the team copies, the editor shows the entry as unlocked and clears the current
        // MobileID.
        FUebersicht.SetzeGesperrt(false);
        Button_Fertig->setText(QStringLiteral("Neu"));
        d->ZER_AktuelleMobileIDschreibe(0);
    } else {
        if (teamRecht) {
            // The group stays as it was when its copies cannot all go; the entry stays open.
            if (!TeamEintraegeEntfernen())
                return;
            d->ZER_TauscheLPEID(Eintrag(), d->AktuelleLPE);
            FEditZER_LPE = d->AktuelleLPE;
            FUebersicht.ZeigeTagesUebersicht(true, true);
        }
        const int modus = ZeitModus();
        // What fails beside the entry itself is said, and the entry is saved all the same.
        if (IstArbeitszeit() && modus != 2) {
            OhneFehler(QStringLiteral("Die laufenden Einträge konnten nicht beendet werden"), [&] {
                d->ZER_offeneZeitenAbschliessen(d->Arbeitsdatum, TimeEdit_von->time(), d->AktuelleLPE, FEditZER_MobileID, false,
                                                d->FBER_Teamerfassung, false);
            });
        }
        // Types 1 to 3 with times also start attendance at the entry's start time on the working
        // day.
        if (art >= 1 && art <= 3 && modus != 2)
            PruefeAufOffeneZPZundStarteZPZ(TDateTime(d->Arbeitsdatum.dateOnly().value() + TimeEdit_von->time().value()));
        OhneFehler(kKostenNichtBerechnet, [&] { d->ZER_speichernKosten(Eintrag()); });
        // Unlocking comes before the entry is marked complete.
        SperreEintrag(false);
        d->ZER_speichernIstKomplett(Eintrag(), true);
    }
    FUebersicht.ZeigeTagesUebersicht(true, true);
    // Any text other than "Speichern" makes the next click create a new entry.
    Button_Fertig->setText(QStringLiteral("NEU"));
    SetzeBearbeitenButtons(false);
    FHost.StarteUpdatePruefung(false);
    // A saved entry switches the idle timer back on, so the terminal can lock again.
    FHost.TerminalTimerSchalten(true);
}

void TZerEditor::Button_FortsetzenClick()
{
    Tdm* d = dm();
    if (!d || FHost.BarcodeScanLaeuft() || !FHost.Angemeldet())
        return;
    if (!DialogService::instance().askYesNo(QStringLiteral("Soll diese Tätigkeit fortgesetzt werden?")))
        return;
    FHost.BeendeCloudThread();
    // The continuation starts now and copies the object, cost centre, billing, cost kind, type,
    // description and text. Then Speichern stores it just as a click would.
    const std::int32_t neu = d->ZER_Neu(TDateTime(d->Arbeitsdatum.dateOnly().value() + Clock::now().timeOnly().value()));
    if (neu == 0 || neu == -1)
        return;
    d->ZER_speichernBeleg(neu, FObjektTyp, FObjektID);
    d->ZER_speichernKS(neu, FKostenStelle);
    d->ZER_speichernFAKT(neu, FFaktura);
    OhneFehler(QStringLiteral("Die Kostenart konnte nicht gespeichert werden"), [&] { d->ZER_speichernKA(neu, FKostenArt); });
    d->ZER_speichernType(neu, AktuellerTyp());
    d->ZER_speichernBez(neu, FBezeichnung);
    d->ZER_speichernText(neu, FZusatztext);
    LadeZERInEingabe(neu);
    SperreEintrag(true);
    SetzeBearbeitenButtons(true);
    FHost.ZeigeBereich(2, true);
    Button_Fortsetzen->hide();
    Button_Fertig->setText(QStringLiteral("Speichern"));
    FUebersicht.ListView_Uebersicht->setItemIndex(-1);
    FHost.TerminalTimerSchalten(false);
    Speichern();
}

// ---- delete ----

void TZerEditor::Button_LoescheZERClick()
{
    Tdm* d = dm();
    if (!d || FHost.BarcodeScanLaeuft() || !FHost.Angemeldet())
        return;
    // Tag 1 makes this click unlock editing rather than delete.
    if (Button_LoescheZER->property("tag").toInt() == 1) {
        SetzeBearbeitenButtons(true);
        // An hours-only working entry opens the total field for input, and a material entry puts
        // focus on its quantity.
        if (ZeitModus() == 2 && IstArbeitszeit()) {
            Edit_ZeitTotal->show();
            Edit_ZeitTotal->setFocus();
        } else if (AktuellerTyp() == 9) {
            Edit_Anzahl->setFocus();
        }
        return;
    }
    if (!DialogService::instance().askYesNo(QStringLiteral("Soll dieser Eintrag gelöscht werden?")))
        return;
    // A failed delete is reported and the synchronisation continues. The editor keeps the entry as
    // it is.
    if (!GelungenOderGemeldet(QStringLiteral("Der Eintrag konnte nicht gelöscht werden"),
                              [&] { return d->ZER_LoescheDatensatzTeam(Eintrag()); })) {
        FHost.SynchronisationFortsetzen();
        return;
    }
    FUebersicht.ZeigeTagesUebersicht(true, true);
    Layout_7_Zeit->hide();
    setEnabled(false);
    // After deleting, the current MobileID and the locked display are both cleared.
    d->ZER_AktuelleMobileIDschreibe(0);
    FUebersicht.SetzeGesperrt(false);
    d->UpdateRestart();
    FHost.TerminalTimerSchalten(true);
}

void TZerEditor::Button_LoescheVonBisClick()
{
    // The button is hidden whether or not the user confirms.
    Button_LoescheVonBis->hide();
    if (!DialogService::instance().askYesNo(QStringLiteral("Sollen von-Zeit und bis-Zeit gelöscht werden?")))
        return;
    TimeEdit_von->setTime(TDateTime());
    TimeEdit_bis->setTime(TDateTime());
    // With ausTotal the hours stay and the times follow them. In mode 0 this stores the entry as
    // hours only.
    BerechneZERZeiten(false, true);
}

// ---- steps that belong to team recording and attendance ----

// A team step that is refused leaves the entry open; the synchronisation goes on meanwhile, as a
// refusal for a copy that another device saved asks the user to try again after it.
bool TZerEditor::TeamKopieFuerAlleSpeichern()
{
    // When the copies cannot be saved, the synchronisation continues and false keeps the entry
    // open.
    if (Gelungen(kTeamNichtGespeichert, [&] { return dm()->TeamZerSpeichernFuerAlle(Eintrag()); }))
        return true;
    FHost.SynchronisationFortsetzen();
    return false;
}

bool TZerEditor::TeamEintraegeEntfernen()
{
    // If removing the team copies fails, the synchronisation continues and false stops Speichern.
    if (runHandler([&] { dm()->TeamZERLoescheAlleTeameintraege(Eintrag()); }, kTeamNichtGespeichert + QStringLiteral(": ")))
        return true;
    FHost.SynchronisationFortsetzen();
    return false;
}

void TZerEditor::PruefeAufOffeneZPZundStarteZPZ(TDateTime zeitpunkt)
{
    Tdm* d = dm();
    // The entry is saved all the same; the attendance can be started by hand.
    OhneFehler(QStringLiteral("Die Präsenzzeit konnte nicht gestartet werden"),
               [&] { d->ZPZ_PruefeAufOffeneZPZundStarteZPZ(d->AktuelleLPE, zeitpunkt, false); });
}
