// The fields of the time-entry editor and what each change stores: the kind, type and billing
// buttons, the object, cost-type and cost-centre fields with their pick lists, the quantity with
// its stepper, the description and the additional text; the defaults of cost centre and billing
// code that follow an object or a cost type; and the layout the person's rights give the editor.

#include "TZerEditor.h"
#include "FailureText.h"
#include "ZerStatements.h"

#include "ClickFilter.h"
#include "Clock.h"
#include "DateEdit.h"
#include "DbConnection.h"
#include "DbTransaction.h"
#include "DialogService.h"
#include "FailureNote.h"
#include "Formats.h"
#include "NumericEdit.h"
#include "TDayHost.h"
#include "TFrameTagInfo.h"
#include "TextInputPanel.h"
#include "TimeEdit.h"
#include "Tdm.h"
#include "uikit/WidgetNames.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <optional>

namespace {

// Name of the dynamic property the bar style sheet in leiste selects on; its values
// "toolbuttonleft", "toolbuttonmiddle" and "toolbuttonright" choose the rounded ends, so a change
// of value shows only after the button is polished again.
const char* const kStil = "StyleLookup";

// A tool bar with its caption and stay-pressed segment buttons.
QWidget* leiste(QWidget* parent, const char* name, const QString& caption,
                std::initializer_list<std::pair<const char*, const char*>> knoepfe, std::vector<QPushButton*>& out)
{
    auto* bar = named(new QWidget(parent), name);
    // The segment buttons; the ends are rounded. On the bar alone: a style sheet on the editor
    // would give every control in it the slower style-sheet style.
    bar->setStyleSheet(QStringLiteral("QPushButton[StyleLookup] { border: 1px solid #9a9a9a; padding: 3px 6px; background: #fafafa; }"
                                      "QPushButton[StyleLookup]:checked { background: #3a7bd5; color: white; }"
                                      "QPushButton[StyleLookup]:disabled { color: #9a9a9a; }"
                                      "QPushButton[StyleLookup=\"toolbuttonleft\"] { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
                                      "QPushButton[StyleLookup=\"toolbuttonright\"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* titel = new QLabel(caption, bar);
    titel->setMinimumWidth(50);
    h->addWidget(titel);
    // The buttons are appended to `out` in the order of `knoepfe`, and callers read them back by
    // index, so both orders must agree.
    for (const auto& [objektName, text] : knoepfe) {
        auto* b = named(new QPushButton(QString::fromUtf8(text), bar), objektName);
        b->setCheckable(true);
        b->setProperty(kStil, QStringLiteral("toolbuttonmiddle"));
        // Stretch factor 1 makes the buttons share the width left after the caption equally.
        h->addWidget(b, 1);
        out.push_back(b);
    }
    return bar;
}

// The pressed states of a button group; true when they already are `soll`.
template <std::size_t N>
bool setzeGruppe(const std::array<QPushButton*, N>& knoepfe, const std::array<bool, N>& soll)
{
    // Compares every button with its wanted state; with no difference nothing is touched and true
    // lets the caller skip storing and opening pick lists.
    bool gleich = true;
    for (std::size_t i = 0; i < N; ++i)
        gleich = gleich && knoepfe[i]->isChecked() == soll[i];
    if (gleich)
        return true;
    // All states are written, so the group ends with exactly the pressed pattern given, even
    // several or none pressed.
    for (std::size_t i = 0; i < N; ++i)
        knoepfe[i]->setChecked(soll[i]);
    return false;
}

// The segment styles of a button bar: the first visible of `links` is the left end, the last
// visible of `rechts` (searched from its first) the right end.
void setzeSegmente(std::initializer_list<QPushButton*> links, std::initializer_list<QPushButton*> rechts)
{
    // Visibility is asked relative to the parent, so the result holds while the editor itself is
    // still hidden.
    for (QPushButton* b : links)
        if (b->isVisibleTo(b->parentWidget())) {
            b->setProperty(kStil, QStringLiteral("toolbuttonleft"));
            break;
        }
    // This loop runs after the first one, so a button that is both the first and the last visible
    // one ends up with the right-end style.
    for (QPushButton* b : rechts)
        if (b->isVisibleTo(b->parentWidget())) {
            b->setProperty(kStil, QStringLiteral("toolbuttonright"));
            break;
        }
}

// Reads character `stelle` of the right string: '0' is off, anything else is on. For "10110",
// place 1 is off, place 3 is on, and place 7 lies past the end and counts as on; an empty string
// allows everything.
bool rechtAn(const QString& rechte, int stelle)
{
    // A missing character counts as allowed, as a right string of the old length does.
    return stelle >= rechte.size() || rechte.at(stelle) != QLatin1Char('0');
}

// Intern and every unlisted type map to awtNone, for which Edit_ARTClick opens no pick list.
TAuswahlTyp objektAuswahlVonTyp(int objektTyp)
{
    switch (objektTyp) {
    case int(TObjektTyp::Auftrag): return awtAuftrag;
    case int(TObjektTyp::Werkauftrag): return awtWerkauftrag;
    case int(TObjektTyp::Projekt): return awtProjekt;
    case int(TObjektTyp::Adresse): return awtAdresse;
    default: return awtNone;
    }
}

} // namespace

void TZerEditor::baueFelder(QVBoxLayout* v)
{
    // Shared collector for the three button bars; leiste only appends, so it is cleared between
    // bars.
    std::vector<QPushButton*> b;
    ColorBox1 = leiste(this, "ColorBox1", QStringLiteral("Art"),
                       {{"SpeedButton_Zeit", "Arbeitszeit"}, {"SpeedButton_Material", "Material"}, {"SpeedButton_Spesen", "Spesen"}, {"SpeedButton_km", "km"}},
                       b);
    // Indices follow the initializer list above: Zeit, Material, Spesen, km.
    SpeedButton_Zeit = b[0], SpeedButton_Material = b[1], SpeedButton_Spesen = b[2], SpeedButton_km = b[3];
    // Without clearing, b[0] of the next bar would still be the first button of this one.
    b.clear();
    ColorBox3 = leiste(this, "ColorBox3", QStringLiteral("Typ"),
                       {{"SpeedButton_Intern", "Intern"}, {"SpeedButton_Adresse", "Adresse"}, {"SpeedButton_Auftrag", "Auftrag"},
                        {"SpeedButton_WerkAuftrag", "Werkauftrag"}, {"SpeedButton_Projekt", "Projekt"}},
                       b);
    // Indices follow the list above; ZeigeFelderNachRechten reads FBER_Typ characters in this same
    // order.
    SpeedButton_Intern = b[0], SpeedButton_Adresse = b[1], SpeedButton_Auftrag = b[2], SpeedButton_WerkAuftrag = b[3], SpeedButton_Projekt = b[4];
    b.clear();

    Layout_2_ART = named(new QWidget(this), "Layout_2_ART");
    auto* art = new QHBoxLayout(Layout_2_ART);
    art->setContentsMargins(0, 0, 0, 0);
    auto* artLabel = named(new QLabel(QStringLiteral("Objekt"), Layout_2_ART), "Label_ART");
    artLabel->setMinimumWidth(50);
    Edit_ART = named(new QLineEdit(Layout_2_ART), "Edit_ART");
    // Read-only because the object is chosen from a pick list opened by a click (see
    // verbindeFelder), not typed.
    Edit_ART->setReadOnly(true);
    Button3 = named(new QPushButton(QStringLiteral("Foto aufnehmen"), Layout_2_ART), "Button3");
    art->addWidget(artLabel);
    art->addWidget(Edit_ART, 1);
    art->addWidget(Button3);

    Layout_KA = named(new QWidget(this), "Layout_KA");
    auto* ka = new QHBoxLayout(Layout_KA);
    ka->setContentsMargins(0, 0, 0, 0);
    Label_KAVorne = named(new QLabel(QStringLiteral("KA"), Layout_KA), "Label_KAVorne");
    Label_KAVorne->setMinimumWidth(50);
    Edit_KA = named(new QLineEdit(Layout_KA), "Edit_KA");
    Edit_KA->setReadOnly(true);
    ka->addWidget(Label_KAVorne);
    ka->addWidget(Edit_KA, 1);

    // Cost-centre row and billing bar sit in one container whose fixed height
    // ZeigeFelderNachRechten sets from the rows it leaves visible.
    Layout_34_KS_Fakt = named(new QWidget(this), "Layout_34_KS_Fakt");
    auto* ksFakt = new QVBoxLayout(Layout_34_KS_Fakt);
    ksFakt->setContentsMargins(0, 0, 0, 0);
    ksFakt->setSpacing(0);
    Layout_3_KS = named(new QWidget(Layout_34_KS_Fakt), "Layout_3_KS");
    auto* ks = new QHBoxLayout(Layout_3_KS);
    ks->setContentsMargins(0, 2, 0, 2);
    auto* ksLabel = named(new QLabel(QStringLiteral("KS"), Layout_3_KS), "Label_KS");
    ksLabel->setMinimumWidth(50);
    Edit_KS = named(new QLineEdit(Layout_3_KS), "Edit_KS");
    Edit_KS->setReadOnly(true);
    ks->addWidget(ksLabel);
    ks->addWidget(Edit_KS, 1);
    Layout_4_Fakt = named(new QWidget(Layout_34_KS_Fakt), "Layout_4_Fakt");
    auto* fakt = new QVBoxLayout(Layout_4_Fakt);
    fakt->setContentsMargins(0, 2, 0, 2);
    // The billing bar lives inside Layout_4_Fakt, so hiding or disabling that row by rights also
    // hides or disables the bar.
    ColorBox4 = leiste(Layout_4_Fakt, "ColorBox4", QStringLiteral("Faktura"),
                                       {{"SpeedButton_Verrechnen", "Verrechnen"}, {"SpeedButton_Warten", "Warten"}, {"SpeedButton_Kulanz", "Kulanz"},
                                        {"SpeedButton_Garantie", "Garantie"}, {"SpeedButton_NichtVerrechnen", "nicht Verrech."}},
                                       b);
    SpeedButton_Verrechnen = b[0], SpeedButton_Warten = b[1], SpeedButton_Kulanz = b[2], SpeedButton_Garantie = b[3], SpeedButton_NichtVerrechnen = b[4];
    fakt->addWidget(ColorBox4);
    ksFakt->addWidget(Layout_3_KS);
    ksFakt->addWidget(Layout_4_Fakt);

    // Description row and additional-text row share a container whose fixed height
    // SetzeHoeheBezText keeps equal to its visible rows.
    Layout_56_BezText = named(new QWidget(this), "Layout_56_BezText");
    auto* bezText = new QVBoxLayout(Layout_56_BezText);
    bezText->setContentsMargins(0, 0, 0, 0);
    bezText->setSpacing(0);
    Layout_5_Bez = named(new QWidget(Layout_56_BezText), "Layout_5_Bez");
    auto* bez = new QHBoxLayout(Layout_5_Bez);
    bez->setContentsMargins(0, 2, 0, 2);
    Edit_Bezeichnung = named(new QLineEdit(Layout_5_Bez), "Edit_Bezeichnung");
    Button2 = named(new QPushButton(QStringLiteral(">>"), Layout_5_Bez), "Button2");
    bez->addWidget(Edit_Bezeichnung, 1);
    bez->addWidget(Button2);
    Layout_6_Text = named(new QWidget(Layout_56_BezText), "Layout_6_Text");
    auto* t = new QVBoxLayout(Layout_6_Text);
    t->setContentsMargins(0, 0, 0, 0);
    Memo_Zusatztext = named(new QPlainTextEdit(Layout_6_Text), "Memo_Zusatztext");
    // The fixed height enters SetzeHoeheBezText through the row's size hint.
    Memo_Zusatztext->setFixedHeight(60);
    t->addWidget(Memo_Zusatztext);
    bezText->addWidget(Layout_5_Bez);
    bezText->addWidget(Layout_6_Text);

    // Rows are stacked top to bottom in this order.
    for (QWidget* w : {ColorBox1, ColorBox3, Layout_2_ART, Layout_KA, Layout_34_KS_Fakt, Layout_56_BezText})
        v->addWidget(w);

}

void TZerEditor::verbindeFelder()
{
    // A stay-pressed button is set by its operation, not by its own toggle.
    const auto knopf = [this](QPushButton* b, auto handler) {
        // A checkable QPushButton has already flipped its own state when `clicked` is emitted;
        // flipping it back leaves the state to the handler's setzeGruppe. Clicking the already
        // pressed button thus finds the group unchanged and does nothing, instead of unpressing,
        // re-pressing and storing again.
        connect(b, &QPushButton::clicked, this, [b, handler] {
            b->setChecked(!b->isChecked());
            handler();
        });
    };
    // Clicks always pass nurAnzeige false, so they change the kind and open its pick list; only
    // loading passes true.
    knopf(SpeedButton_Zeit, [this] { SetzeArt(true, false, false, false, false); });
    knopf(SpeedButton_Material, [this] { SetzeArt(false, true, false, false, false); });
    knopf(SpeedButton_Spesen, [this] { SetzeArt(false, false, true, false, false); });
    knopf(SpeedButton_km, [this] { SetzeArt(false, false, false, true, false); });
    knopf(SpeedButton_Intern, [this] { SetzeTyp(true, false, false, false, false, false); });
    knopf(SpeedButton_Adresse, [this] { SetzeTyp(false, true, false, false, false, false); });
    knopf(SpeedButton_Auftrag, [this] { SetzeTyp(false, false, true, false, false, false); });
    knopf(SpeedButton_WerkAuftrag, [this] { SetzeTyp(false, false, false, true, false, false); });
    knopf(SpeedButton_Projekt, [this] { SetzeTyp(false, false, false, false, true, false); });
    knopf(SpeedButton_Verrechnen, [this] { SetzeFaktura(true, false, false, false, false, false); });
    knopf(SpeedButton_Warten, [this] { SetzeFaktura(false, true, false, false, false, false); });
    knopf(SpeedButton_Kulanz, [this] { SetzeFaktura(false, false, true, false, false, false); });
    knopf(SpeedButton_Garantie, [this] { SetzeFaktura(false, false, false, true, false, false); });
    knopf(SpeedButton_NichtVerrechnen, [this] { SetzeFaktura(false, false, false, false, true, false); });

    // The read-only fields, their rows and labels open their pick lists when clicked.
    for (QWidget* w : {static_cast<QWidget*>(Edit_ART), Layout_2_ART, findChild<QWidget*>(QStringLiteral("Label_ART"))})
        ClickFilter::install(w, [this] { Edit_ARTClick(); });
    for (QWidget* w : {static_cast<QWidget*>(Edit_KA), Layout_KA, static_cast<QWidget*>(Label_KAVorne)})
        ClickFilter::install(w, [this] { Edit_KAClick(); });
    for (QWidget* w : {static_cast<QWidget*>(Edit_KS), Layout_3_KS, findChild<QWidget*>(QStringLiteral("Label_KS"))})
        ClickFilter::install(w, [this] { Edit_KSClick(); });
    ClickFilter::install(Label_DatumEingabe, [this] { Label_DatumEingabeClick(); });
    ClickFilter::install(Label_AnzahlDatum, [this] { Label_AnzahlDatumClick(); });
    // Focus on the memo is caught in eventFilter to open the text entry panel.
    Memo_Zusatztext->installEventFilter(this);

    // Every keystroke tracks; the change is committed once, also when Return is followed by
    // leaving the field.
    const auto textFeld = [this](QLineEdit* feld, void (TZerEditor::*tracking)(), void (TZerEditor::*change)()) {
        // textEdited fires only on user typing, not on setText, so text set by code does not
        // trigger tracking.
        connect(feld, &QLineEdit::textEdited, this, tracking);
        // editingFinished fires on Return and again on losing focus; the modified flag, cleared
        // here and also by setText, lets the change run once per real edit.
        connect(feld, &QLineEdit::editingFinished, this, [this, feld, change] {
            if (feld->isModified()) {
                feld->setModified(false);
                (this->*change)();
            }
        });
    };
    textFeld(Edit_Anzahl, &TZerEditor::Edit_AnzahlChangeTracking, &TZerEditor::Edit_AnzahlChange);
    textFeld(Edit_Bezeichnung, &TZerEditor::Edit_BezeichnungChangeTracking, &TZerEditor::Edit_BezeichnungChange);
    connect(SpeedButton_StepperMinus, &QPushButton::clicked, this, &TZerEditor::SpeedButton_StepperMinusClick);
    connect(SpeedButton_StepperPlus, &QPushButton::clicked, this, &TZerEditor::SpeedButton_StepperPlusClick);
    connect(Button2, &QPushButton::clicked, this, &TZerEditor::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TZerEditor::Button3Click);

    connect(DateEdit1, &DateEdit::closePicker, this, &TZerEditor::DateEdit1ClosePicker);
    // A cancelled picker only hides the date field; nothing is stored.
    connect(DateEdit1, &DateEdit::pickerCancelled, DateEdit1, &QWidget::hide);
    connect(DateEdit3, &DateEdit::closePicker, this, &TZerEditor::DateEdit3ClosePicker);
    connect(DateEdit3, &DateEdit::pickerCancelled, DateEdit3, &QWidget::hide);
    connect(Button_EditZeitTotal, &QPushButton::clicked, this, &TZerEditor::Button_EditZeitTotalClick);
    connect(Edit_ZeitTotal, &NumericEdit::changeTracking, this, &TZerEditor::Edit_ZeitTotalChangeTracking);
    connect(Edit_ZeitTotal, &NumericEdit::changed, this, &TZerEditor::Edit_ZeitTotalChange);
    // The time total has its own tracking and change signals instead of the textFeld pair.
    Edit_ZeitTotal->setSelectAllOnEnter(true);
}

bool TZerEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus on the memo is handled; the event is still passed on, so the memo gets its focus
    // normally.
    if (event->type() == QEvent::FocusIn && watched == Memo_Zusatztext)
        Memo_ZusatztextEnter();
    return QWidget::eventFilter(watched, event);
}

bool TZerEditor::DarfSpeichern() const
{
    // Every store path checks this first: storing must be switched on, a data module must exist
    // and an entry must be open (ID not 0).
    return FSpeichern && dm() && FEditZER_MobileID != 0;
}

// ---- kind, type and billing ----

void TZerEditor::SetzeArt(bool Arbeitszeit, bool Material, bool Spesen, bool km, bool nurAnzeige)
{
    // Nothing happens when the buttons already show this kind; for example a second SetzeArt(true,
    // …) after Zeit is pressed neither switches rows nor opens the cost-type list.
    if (setzeGruppe<4>({SpeedButton_Zeit, SpeedButton_Material, SpeedButton_Spesen, SpeedButton_km}, {Arbeitszeit, Material, Spesen, km}))
        return;
    if (Arbeitszeit) {
        Layout_Erfassung_Menge->hide();
        Layout_Erfassung_Zeit->show();
    } else {
        Layout_Erfassung_Zeit->hide();
        Layout_Erfassung_Menge->show();
        // Material shows no unit, expenses "x", km "km".
        Label_Einheit->setText(Material ? QString() : Spesen ? QStringLiteral("x") : QStringLiteral("km"));
    }
    // Display only: rows and buttons follow, but the current kind, the KA label and the pick list
    // stay as they are.
    if (nurAnzeige)
        return;
    Tdm* d = dm();
    if (!d)
        return;
    // These codes fall into the ranges Edit_KAClick uses: 1 opens cost types, 9 material, 4
    // expenses, 5 km.
    d->AktuellerZerTyp = Arbeitszeit ? 1 : Material ? 9 : Spesen ? 4 : 5;
    Label_KAVorne->setText(Material ? QStringLiteral("Mat") : QStringLiteral("KA"));
    // Opens the pick list of the new kind right after the switch.
    Edit_KAClick();
}

void TZerEditor::SetzeArtNachTyp(int zerTyp)
{
    // Kinds without a button of their own change nothing.
    if (zerTyp < 0 || (zerTyp > 6 && zerTyp != 9))
        return;
    // Mapping: 0 to 3 time, 4 and 6 expenses, 5 km, 9 material; for example 6 presses Spesen and
    // shows the unit "x".
    SetzeArt(zerTyp >= 0 && zerTyp <= 3, zerTyp == 9, zerTyp == 4 || zerTyp == 6, zerTyp == 5, true);
}

void TZerEditor::ZeigeTypUndArtDesEintrags()
{
    Tdm* d = dm();
    // Without a data module or an open entry the buttons keep their present state.
    if (!d || FEditZER_MobileID == 0)
        return;
    try {
        auto q = ZerStatements::select(*d, Eintrag(), QStringLiteral("ZER_Type"));
        if (q->eof())
            return;
        // The stored kind replaces the current one before the buttons are set from it.
        d->AktuellerZerTyp = q->fieldByName(QStringLiteral("ZER_Type")).asInteger();
        int belegId = 0;
        const TObjektTyp typ = d->GibBelegTypVonZER(Eintrag(), belegId);
        // The object is set here because SetzeTypNachKuerzel passes nurAnzeige and SetzeTyp then
        // returns before touching FObjektTyp or FObjektID.
        SetzeObjekt(int(typ), belegId);
        SetzeTypNachKuerzel(Tdm::gibKuzrzeichenZuTyp(typ));
        SetzeArtNachTyp(d->AktuellerZerTyp);
        // Set here because SetzeArtNachTyp is display-only and returns before SetzeArt would set
        // this label.
        Label_KAVorne->setText(d->AktuellerZerTyp == 9 ? QStringLiteral("Mat") : QStringLiteral("KA"));
    } catch (const std::exception& e) {
        // Values read before the error stay in place; only the message is shown.
        DialogService::instance().showMessage(QStringLiteral("Der Eintrag konnte nicht gelesen werden: ") + QString::fromUtf8(e.what()));
    }
}

void TZerEditor::SetzeTyp(bool Intern, bool Adresse, bool Auftrag, bool Werkauftrag, bool Projekt, bool nurAnzeige)
{
    if (setzeGruppe<5>({SpeedButton_Intern, SpeedButton_Adresse, SpeedButton_Auftrag, SpeedButton_WerkAuftrag, SpeedButton_Projekt},
                       {Intern, Adresse, Auftrag, Werkauftrag, Projekt}))
        return;
    // Display only: object fields, the object text and the stored entry stay untouched.
    if (nurAnzeige)
        return;
    // Intern has no object to pick: the object is cleared, stored at once if allowed, and no pick
    // list opens.
    if (Intern) {
        FObjektTyp = int(TObjektTyp::Intern);
        Edit_ART->setText(QStringLiteral("Intern"));
        FObjektID = 0;
        FObjektAuswahl = awtNone;
        if (DarfSpeichern()) {
            dm()->ZER_SetzeIntern(Eintrag());
            SperreEintrag(true);
            FUebersicht.ZeigeTagesUebersicht(false, false);
        }
        return;
    }
    // The first true flag wins; with every flag false the type falls to Projekt.
    FObjektTyp = int(Adresse ? TObjektTyp::Adresse : Auftrag ? TObjektTyp::Auftrag : Werkauftrag ? TObjektTyp::Werkauftrag : TObjektTyp::Projekt);
    FObjektAuswahl = objektAuswahlVonTyp(FObjektTyp);
    // FObjektID is not reset here; the pick list opened next provides the new object.
    Edit_ARTClick();
}

void TZerEditor::SetzeTypNachKuerzel(const QString& kuerzel)
{
    // "A" selects Adresse, "B" Auftrag, "W" Werkauftrag, "P" Projekt; any other text, empty
    // included, selects Intern. Always display-only.
    SetzeTyp(kuerzel != QLatin1String("A") && kuerzel != QLatin1String("B") && kuerzel != QLatin1String("P") && kuerzel != QLatin1String("W"),
             kuerzel == QLatin1String("A"), kuerzel == QLatin1String("B"), kuerzel == QLatin1String("W"), kuerzel == QLatin1String("P"), true);
}

void TZerEditor::SetzeFaktura(bool V, bool W, bool K, bool G, bool N, bool nurAnzeige)
{
    if (setzeGruppe<5>({SpeedButton_Verrechnen, SpeedButton_Warten, SpeedButton_Kulanz, SpeedButton_Garantie, SpeedButton_NichtVerrechnen},
                       {V, W, K, G, N}))
        return;
    if (nurAnzeige)
        return;
    // The first true flag wins; with none true the code is "N".
    FFaktura = V ? QStringLiteral("V") : W ? QStringLiteral("W") : K ? QStringLiteral("K") : G ? QStringLiteral("G") : QStringLiteral("N");
    // Only a real change with storing allowed reaches the file; a group already showing the code
    // stores nothing.
    if (DarfSpeichern()) {
        SperreEintrag(true);
        dm()->ZER_speichernFAKT(Eintrag(), FFaktura);
    }
}

void TZerEditor::SetzeFakturaNachCode(const QString& code, bool nurAnzeige)
{
    // Only the first character counts; an empty or unknown code gives "V", so "Kx" gives K and "Z"
    // gives V.
    const QChar c = code.isEmpty() ? QLatin1Char('V') : code.at(0);
    const bool bekannt = QStringLiteral("GKNVW").contains(c);
    const QChar z = bekannt ? c : QLatin1Char('V');
    SetzeFaktura(z == QLatin1Char('V'), z == QLatin1Char('W'), z == QLatin1Char('K'), z == QLatin1Char('G'), z == QLatin1Char('N'), nurAnzeige);
}

void TZerEditor::SetzeObjekt(int objektTyp, int objektID)
{
    // Sets the object fields only; buttons, the object text and the stored entry are left as they
    // are.
    FObjektTyp = objektTyp;
    FObjektID = objektID;
    FObjektAuswahl = objektAuswahlVonTyp(objektTyp);
}

// ---- defaults after a pick ----

QString TZerEditor::FakturaVonBeleg() const
{
    Tdm* d = dm();
    // Expects dm() to be set. The object is asked first; a result of "X" asks the cost type next,
    // and "X" there too gives "V". For example object "X" and cost type "G" give G.
    QString code = d->GibFakturaCodeVonBeleg(objektAuswahlVonTyp(FObjektTyp), FObjektID, QString());
    if (code == QLatin1String("X"))
        code = d->GibFakturaCodeVonBeleg(awtKostenArt, 0, FKostenArt);
    return code == QLatin1String("X") ? QStringLiteral("V") : code;
}

void TZerEditor::FakturaVonBelegSetzen()
{
    FFaktura = FakturaVonBeleg();
    // Passes nurAnzeige false so the code is stored, but if the buttons already show it
    // SetzeFaktura returns before storing, although FFaktura is updated above.
    SetzeFakturaNachCode(FFaktura, false);
}

bool TZerEditor::KostenstelleVonBelegSetzen()
{
    Tdm* d = dm();
    const QString ks = d->GibKSVonBeleg(objektAuswahlVonTyp(FObjektTyp), FObjektID, QString());
    // With no cost centre for the object, FKostenStelle and the field keep their values and false
    // is returned.
    if (ks.isEmpty())
        return false;
    FKostenStelle = ks;
    // Shown as "code - description"; nothing is stored here.
    Edit_KS->setText(ks + QStringLiteral(" - ") + d->GibKSBezVonKS(ks));
    return true;
}

bool TZerEditor::KostenstelleVonBelegOderKASetzen()
{
    // The object's cost centre wins; the cost type's is tried only when the object gives none.
    if (KostenstelleVonBelegSetzen())
        return true;
    Tdm* d = dm();
    const QString ks = d->GibKSVonBeleg(awtKostenArt, 0, FKostenArt);
    if (ks.isEmpty())
        return false;
    FKostenStelle = ks;
    Edit_KS->setText(ks + QStringLiteral(" - ") + d->GibKSBezVonKS(ks));
    return true;
}

// ---- pick lists ----

void TZerEditor::Edit_KAClick()
{
    Tdm* d = dm();
    // Without a data module the kind counts as 0 and the cost-type list opens; kinds 7, 8, above 9
    // or negative open nothing.
    const int art = d ? d->AktuellerZerTyp : 0;
    if (art >= 0 && art <= 3)
        FHost.OeffneAuswahl(awtKostenArt);
    else if (art == 4 || art == 6)
        FHost.OeffneAuswahl(awtSpesen);
    else if (art == 5)
        FHost.OeffneAuswahl(awtKM);
    else if (art == 9)
        FHost.OeffneAuswahl(awtMaterial);
}

void TZerEditor::Edit_KSClick()
{
    FHost.OeffneAuswahl(awtKostenStelle);
}

void TZerEditor::Edit_ARTClick()
{
    // Intern and unknown types map to awtNone, so clicking the object field opens nothing for
    // them.
    const TAuswahlTyp typ = objektAuswahlVonTyp(FObjektTyp);
    if (typ != awtNone)
        FHost.OeffneAuswahl(typ);
}

// ---- cost type: times by the null flags ----

void TZerEditor::ZeigeZeitenNachKostenart()
{
    // Expects dm() to be set.
    Tdm* d = dm();
    Layout_Erfassung_Zeit->show();
    TimeEdit_von->show();
    TimeEdit_bis->show();
    Label_Std100->show();
    Edit_ZeitTotal->hide();
    Button_EditZeitTotal->show();
    const RecordKey id = Eintrag();
    // If reading fails, the start counts as present and the end as missing.
    bool vonNull = false, bisNull = true;
    try {
        vonNull = d->ZeitenGibIstNull(id, true, 1);
        bisNull = d->ZeitenGibIstNull(id, true, 2);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Editor: ob von- und bis-Zeit fehlen, nicht gelesen"));
    }
    // A start of 00:00 is handled like a missing start.
    if (TimeEdit_von->minutesOfDay() == 0 || vonNull) {
        // An entry that had no start (expenses, km, material) starts now when it becomes time.
        TimeEdit_von->setTime(d->ZeitRunden(Clock::now(), 0, d->AktuelleLPE).timeOnly());
        d->ZeitenSetzeIstNull(id, true, true, false, false, false);
        // An end is cleared only when none was stored; an existing end is kept.
        if (bisNull)
            TimeEdit_bis->setTime(TDateTime());
    }
    // With the start-stop right the times are taken by start and stop, so both fields and the
    // total button are locked.
    const bool startStop = StartStopRecht();
    TimeEdit_von->setEnabled(!startStop);
    TimeEdit_bis->setEnabled(!startStop);
    Button_EditZeitTotal->setVisible(!startStop);
    // A time without an end runs: it is stopped by the box.
    cbStopZER->setVisible(bisNull && !d->ZER_gibIstKomplett(id));
}

// ---- quantity ----

void TZerEditor::Edit_AnzahlChangeTracking()
{
    if (DarfSpeichern())
        SperreEintrag(true);
}

void TZerEditor::ZeigeGespeicherteAnzahl()
{
    Tdm* d = dm();
    try {
        // Column 0 is ZER_Std100 and column 1 ZER_Km, in the order of this select list.
        auto q = ZerStatements::select(*d, Eintrag(), QStringLiteral("ZER_Std100, ZER_Km"));
        if (q->eof())
            return;
        const bool km = d->AktuellerZerTyp == 5;
        const double wert = km ? q->field(1).asInteger() : q->field(0).asFloat();
        // Zero shows as an empty field; km as a whole number, others through KurzeZahl.
        Edit_Anzahl->setText(wert == 0 ? QString() : km ? QString::number(int(wert)) : KurzeZahl(wert));
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Editor: gespeicherte Anzahl nicht gelesen, das Feld bleibt"));
    }
}

QString TZerEditor::AnzahlBereichText()
{
    return QStringLiteral("Die Anzahl muss zwischen 0 und %1 liegen!").arg(KurzeZahl(Tdm::ZerMaxAnzahl));
}

void TZerEditor::Edit_AnzahlChange()
{
    if (!DarfSpeichern())
        return;
    Tdm* d = dm();
    const RecordKey id = Eintrag();
    const int art = d->AktuellerZerTyp;
    // Not a number counts as 0.
    const double wert = Formats::parseGermanFloat(Edit_Anzahl->text()).value_or(0.0);
    // Quantity, finished state and costs reach the file together or not at all; the stores catch
    // their errors and note them.
    const FailureWatch fehler;
    auto q = d->GetQueryInstance();
    DbConnection* verbindung = q->connection();
    // A transaction is opened only when none is running; otherwise the running one covers these
    // stores and is not committed here.
    std::optional<DbTransaction> schritt;
    if (verbindung && !verbindung->inTransaction())
        schritt.emplace(*verbindung);
    // Expenses (4, 6) and material (9) take fractional quantities, km (5) whole numbers; other
    // kinds store no quantity but still recompute costs below.
    if (art == 4 || art == 6 || art == 9) {
        if (!Tdm::ZerAnzahlErlaubt(wert)) {
            DialogService::instance().showMessage(AnzahlBereichText());
            // Returns before any store and before the commit, showing the stored value again.
            ZeigeGespeicherteAnzahl();
            return;
        }
        Edit_Anzahl->setText(wert != 0 ? KurzeZahl(wert) : QString());
        d->ZER_speichernAnzahl(id, wert);
        d->ZER_speichernIstKomplett(id, true);
    } else if (art == 5) {
        // Fractions are cut off before the check, so 12.7 km is stored as 12.
        const double ganz = std::trunc(wert);
        if (ganz < 0 || ganz > Tdm::ZerMaxKm) {
            DialogService::instance().showMessage(QStringLiteral("Die Kilometer müssen zwischen 0 und %1 liegen!").arg(Tdm::ZerMaxKm));
            ZeigeGespeicherteAnzahl();
            return;
        }
        const int km = int(ganz);
        Edit_Anzahl->setText(km != 0 ? QString::number(km) : QString());
        d->ZER_speichernKM(id, km);
        d->ZER_speichernIstKomplett(id, true);
    }
    try {
        d->ZER_speichernKosten(id);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Editor: Kosten nicht neu berechnet, die bisherigen Beträge bleiben"));
        // The former amounts stay; the next store computes them again.
    }
    QString grund;
    try {
        // The watch notes errors the stores caught themselves; any noted error prevents the
        // commit.
        if (fehler.failed())
            grund = fehler.reason();
        else if (schritt)
            schritt->commit();
    } catch (const std::exception& e) {
        grund = QString::fromUtf8(e.what());
    }
    if (!grund.isEmpty()) {
        // A full disk is said as after any input.
        if (!Tdm::MeldeSpeicherVoll())
            DialogService::instance().showMessage(QStringLiteral("Die Anzahl konnte nicht gespeichert werden: ") + grund);
        // The transaction ends before the stored value is read back, so the field shows what
        // stayed in the file.
        schritt.reset();
        ZeigeGespeicherteAnzahl();
        return;
    }
    schritt.reset();
    // The day overview is refreshed only after a successful commit.
    FUebersicht.ZeigeTagesUebersicht(true, false);
    SperreEintrag(true);
}

void TZerEditor::Stepper(int schritt)
{
    // Not a number counts as 1; the quantity is counted in whole units.
    const double wert = Formats::parseGermanFloat(Edit_Anzahl->text()).value_or(1.0);
    Edit_Anzahl->setText(QString::number(std::int64_t(std::trunc(wert)) + schritt));
    // Called directly because setText marks no user edit, so the checks and stores of a typed
    // change run here; a km result below 0 is refused there.
    Edit_AnzahlChange();
}

void TZerEditor::SpeedButton_StepperMinusClick()
{
    Stepper(-1);
}

void TZerEditor::SpeedButton_StepperPlusClick()
{
    Stepper(1);
}

// ---- description and additional text ----

void TZerEditor::Edit_BezeichnungChangeTracking()
{
    // Skipped while Button_Fertig reads "Speichern".
    if (DarfSpeichern() && Button_Fertig->text() != QLatin1String("Speichern"))
        SperreEintrag(true);
}

void TZerEditor::Edit_BezeichnungChange()
{
    if (!DarfSpeichern())
        return;
    // The field's text is kept in FBezeichnung before it is stored.
    FBezeichnung = Edit_Bezeichnung->text();
    FeldGespeichert([&] { dm()->ZER_speichernBez(Eintrag(), FBezeichnung); });
    SperreEintrag(true);
}

void TZerEditor::Button2Click()
{
    // Visibility is asked relative to the editor, so the toggle works while the editor is hidden.
    Layout_6_Text->setVisible(!Layout_6_Text->isVisibleTo(this));
    // The container has a fixed height, so it must be recomputed for the memo row to appear or
    // vanish.
    SetzeHoeheBezText();
}

void TZerEditor::SetzeHoeheBezText()
{
    // The fixed height is the sum of the visible rows' size hints; with the memo hidden only the
    // description row counts.
    int hoehe = Layout_5_Bez->sizeHint().height();
    if (Layout_6_Text->isVisibleTo(Layout_56_BezText))
        hoehe += Layout_6_Text->sizeHint().height();
    Layout_56_BezText->setFixedHeight(hoehe);
}

void TZerEditor::Memo_ZusatztextEnter()
{
    // Focus on the memo opens the text entry panel with the current text under the caption
    // "Zusatztext".
    ZeigeTextEingabe(true, Memo_Zusatztext->toPlainText(), QStringLiteral("Zusatztext"));
}

// ---- photos ----

// The photo area covers the whole window; it belongs to the window.
void TZerEditor::Button3Click()
{
    FHost.ZeigeFotosFuer(FObjektTyp, FObjektID);
}

// ---- layout by rights ----

void TZerEditor::ZeigeFelderNachRechten()
{
    Tdm* d = dm();
    if (!d)
        return;
    // Each rights string holds one character per button in the arrays' order; for example FBER_Typ
    // "01111" hides only Intern.
    const QString typ = d->FBER_Typ;
    const QString art = d->FBER_Art;
    const std::array<QPushButton*, 5> typen{SpeedButton_Intern, SpeedButton_Adresse, SpeedButton_Auftrag, SpeedButton_WerkAuftrag, SpeedButton_Projekt};
    const std::array<QPushButton*, 4> arten{SpeedButton_Zeit, SpeedButton_Material, SpeedButton_Spesen, SpeedButton_km};
    for (std::size_t i = 0; i < typen.size(); ++i)
        typen[i]->setVisible(rechtAn(typ, int(i)));
    for (std::size_t i = 0; i < arten.size(); ++i)
        arten[i]->setVisible(rechtAn(art, int(i)));
    // Every button is reset to the middle style first, so a former end that is now inside does not
    // keep its rounded corners.
    for (QPushButton* b : typen)
        b->setProperty(kStil, QStringLiteral("toolbuttonmiddle"));
    for (QPushButton* b : arten)
        b->setProperty(kStil, QStringLiteral("toolbuttonmiddle"));
    // The right-end list runs from Projekt inward, so the last visible button gets the right end.
    setzeSegmente({SpeedButton_Intern, SpeedButton_Adresse, SpeedButton_Auftrag, SpeedButton_WerkAuftrag},
                  {SpeedButton_Projekt, SpeedButton_WerkAuftrag, SpeedButton_Auftrag, SpeedButton_Adresse});
    setzeSegmente({SpeedButton_Zeit, SpeedButton_Material, SpeedButton_Spesen}, {SpeedButton_km, SpeedButton_Spesen, SpeedButton_Material});
    // Polishing again makes the style sheet apply the changed property values.
    for (QPushButton* b : typen)
        b->style()->polish(b);
    for (QPushButton* b : arten)
        b->style()->polish(b);

    // A right of 0 hides the row, 2 shows it editable, any other value shows it disabled; for
    // example FBER_KS 1 shows the cost centre locked.
    const auto zeile = [](QWidget* w, int recht) {
        w->setVisible(recht != 0);
        w->setEnabled(recht == 2);
    };
    zeile(Layout_3_KS, d->FBER_KS);
    zeile(Layout_4_Fakt, d->FBER_Fakt);
    // The group's fixed height is the sum of its visible rows; with both hidden it is 0 and takes
    // no space.
    int hoehe = 0;
    for (QWidget* w : {Layout_3_KS, Layout_4_Fakt})
        if (w->isVisibleTo(Layout_34_KS_Fakt))
            hoehe += w->sizeHint().height();
    Layout_34_KS_Fakt->setFixedHeight(hoehe);
    // The description block is resized in the same pass, since its memo row may have changed too.
    SetzeHoeheBezText();
}
