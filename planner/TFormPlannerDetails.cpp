// The overlays of one planned job: its editing panel (the planner's edit dialog), the text
// entry for one of its values, and the selection overlay for an object, cost type, team or
// person. Picks and confirmed texts are stored at once; times and subject when the panel closes.

#include "TFormPlanner.h"

#include "GuardedSlot.h"
#include "TdmPlanner.h"
#include "ListViewRows.h"

#include "store/StoreOutcome.h"
#include "store/Tdm.h"
#include "platform/core/DialogService.h"
#include "platform/core/Guid.h"
#include "platform/core/Scheduler.h"
#include "uikit/DateEdit.h"
#include "uikit/PlannerView.h"
#include "uikit/RowListView.h"
#include "uikit/RowItemDelegate.h"
#include "uikit/SelectionOverlay.h"
#include "uikit/WidgetNames.h"
#include "uikit/Switch.h"
#include "uikit/TimeEdit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Part names read from the selection rows. The text part is laid out per row. The detail part is
// checked for existence, and it also gives the cost type value and, for awtArt rows, the first
// letter. The GUID part gives the team of a team row.
const QString kAuswahlText = QStringLiteral("AuswahlText");
const QString kAuswahlDetail = QStringLiteral("AuswahlDetail");
const QString kAuswahlGuid = QStringLiteral("AuswahlGuid");

// Settings of one selection kind: the overlay's title, whether the search button is shown (suche),
// and whether the overlay starts below obererRand() (rand) instead of at the window's top edge.
struct AuswahlArt {
    QString titel;
    bool suche;
    bool rand;
};

// Any kind not listed, awtNone included, gets an empty title with search and margin on. Example:
// awtMaterial gives "Artikel", the search button shown and the overlay placed at top 0.
AuswahlArt auswahlArt(TAuswahlTyp typ)
{
    switch (typ) {
    case awtAdresse: return {QStringLiteral("Adressen"), true, true};
    case awtPersonal: return {QStringLiteral("Personal"), true, true};
    case awtKostenStelle: return {QStringLiteral("Kostenstelle"), true, true};
    case awtKostenArt: return {QStringLiteral("Kostenart"), true, true};
    case awtFaktura: return {QStringLiteral("Faktura"), false, true};
    case awtProjekt: return {QStringLiteral("Projekt"), true, true};
    case awtAuftrag: return {QStringLiteral("Auftrag"), true, true};
    case awtWerkauftrag: return {QStringLiteral("Werkauftrag"), true, true};
    case awtArt: return {QStringLiteral("Art"), false, true};
    case awtMaterial: return {QStringLiteral("Artikel"), true, false};
    case awtSpesen: return {QStringLiteral("Spesen"), true, false};
    case awtKM: return {QStringLiteral("km"), true, false};
    case awtTeam: return {QStringLiteral("Team"), true, true};
    default: return {QString(), true, true};
    }
}

// Enter confirms the text entry; in the memo only without Shift (Shift+Enter breaks the line).
class EingabeTasten : public QObject {
public:
    // The form is the Qt parent, so the filter lives as long as the form. memo is true only for
    // the multi-line editor.
    EingabeTasten(TFormPlanner* form, bool memo) : QObject(form), m_form(form), m_memo(memo) {}

protected:
    // Enter or Return is consumed here by returning true, so the editor never sees that key press.
    // Every other event takes the normal path.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            // In a single-line editor (m_memo false), Shift+Enter confirms as well; only the memo
            // lets Shift through as a line break.
            if (enter && !(m_memo && (k->modifiers() & Qt::ShiftModifier))) {
                planerHandler([this] { m_form->BtnText_OKClick(); });
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFormPlanner* m_form;
    bool m_memo;
};

} // namespace

// Builds the editing panel once. Its position and size are set later by platziereUeberlagerungen,
// whose upper bounds of 545 by 665 match the size given here.
void TFormPlanner::baueDetails()
{
    Panel_Details = named(new QWidget(this), "Panel_Details");
    Panel_Details->setAutoFillBackground(true);
    Panel_Details->resize(545, 665);
    auto* v = new QVBoxLayout(Panel_Details);
    // Each row has four parts: background image, caption (Bezeichnung), value (Wert) and the field
    // name (Feld). PlanungDetailsListViewItemClick reads Feld, Wert and Bezeichnung back from the
    // clicked row.
    PlanungDetailsListView = named(new RowListView(Panel_Details), "PlanungDetailsListView");
    RowPart hintergrund = RowPart::makeImage(QStringLiteral("Background"), 0, false);
    RowPart bez = RowPart::makeText(QStringLiteral("Bezeichnung"), false);
    RowPart wert = RowPart::makeText(QStringLiteral("Wert"), false);
    wert.wordWrap = true;
    wert.textAlign = Qt::AlignLeft | Qt::AlignTop;
    bez.textAlign = Qt::AlignLeft | Qt::AlignTop;
    // The business module sizes the rows for 13 px text: they are drawn so, whatever the
    // desktop's font.
    bez.fontSize = 13;
    wert.fontSize = 13;
    PlanungDetailsListView->setAppearance({hintergrund, bez, wert, RowPart::makeText(QStringLiteral("Feld"), false)});
    PlanungDetailsListView->setItemHeight(48);
    v->addWidget(PlanungDetailsListView, 1);
    auto* g = new QGridLayout();
    DateEdit_von = named(new DateEdit(Panel_Details), "DateEdit_von");
    TimeEdit_von = named(new TimeEdit(Panel_Details), "TimeEdit_von");
    DateEdit_bis = named(new DateEdit(Panel_Details), "DateEdit_bis");
    TimeEdit_bis = named(new TimeEdit(Panel_Details), "TimeEdit_bis");
    // Lets the end time show 24:00. UIPackPlanner1ItemToCustomContentPanel uses this for a job
    // that ends at midnight.
    TimeEdit_bis->setAllowEndOfDay(true);
    Edit_Betreff = named(new QLineEdit(Panel_Details), "Edit_Betreff");
    PlannerSwitchErledigt = named(new Switch(Panel_Details), "PlannerSwitchErledigt");
    g->addWidget(new QLabel(QStringLiteral("Von"), Panel_Details), 0, 0);
    g->addWidget(DateEdit_von, 0, 1);
    g->addWidget(TimeEdit_von, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Bis"), Panel_Details), 1, 0);
    g->addWidget(DateEdit_bis, 1, 1);
    g->addWidget(TimeEdit_bis, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Betreff"), Panel_Details), 2, 0);
    g->addWidget(Edit_Betreff, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Erledigt"), Panel_Details), 3, 0);
    g->addWidget(PlannerSwitchErledigt, 3, 1);
    v->addLayout(g);
    auto* knoepfe = new QHBoxLayout();
    Button_DetailsAbbrechen = named(new QPushButton(QStringLiteral("Abbrechen"), Panel_Details), "Button_DetailsAbbrechen");
    Button_DetailsOK = named(new QPushButton(QStringLiteral("OK"), Panel_Details), "Button_DetailsOK");
    knoepfe->addStretch(1);
    knoepfe->addWidget(Button_DetailsAbbrechen);
    knoepfe->addWidget(Button_DetailsOK);
    v->addLayout(knoepfe);

    // OK and cancel both end in SchliesseDetails. Only OK stores anything, and a failed store
    // keeps the panel open.
    connect(Button_DetailsOK, &QPushButton::clicked, this, guardedSlot([this] { SchliesseDetails(true); }));
    connect(Button_DetailsAbbrechen, &QPushButton::clicked, this, guardedSlot([this] { SchliesseDetails(false); }));
    connect(PlannerSwitchErledigt, &Switch::switched, this, guardedSlot(this, &TFormPlanner::PlannerSwitchErledigtSwitch));
    connect(PlanungDetailsListView, &RowListView::itemClicked, this, guardedSlot(this, &TFormPlanner::PlanungDetailsListViewItemClick));
    // Only the signal for row 0 refills the list, and only while the panel is visible; the signals
    // for other rows are ignored.
    connect(PlanungDetailsListView, &RowListView::updateObjects, this, guardedSlot([this](int row) {
        if (row == 0 && Panel_Details->isVisible())
            fuelleDetailListe();
    }));
    // Keeps the start date no later than the end date after a pick. Example: start moved to 10.05
    // while the end is 08.05, so the end becomes 10.05 too. Times are not adjusted here;
    // SchliesseDetails still refuses an end that is not after the start.
    connect(DateEdit_von, &DateEdit::closePicker, this, guardedSlot([this] {
        if (DateEdit_von->date() > DateEdit_bis->date())
            DateEdit_bis->setDate(DateEdit_von->date());
    }));
    // The mirror case: an end date picked before the start pulls the start date back to it.
    connect(DateEdit_bis, &DateEdit::closePicker, this, guardedSlot([this] {
        if (DateEdit_bis->date() < DateEdit_von->date())
            DateEdit_von->setDate(DateEdit_bis->date());
    }));
}

// Builds the text entry overlay with three editors. ZeigeEingabeFuerFeld shows exactly one of
// them. The overlay starts hidden.
void TFormPlanner::baueTextEingabe()
{
    pnlTextEingabe = named(new QWidget(this), "pnlTextEingabe");
    pnlTextEingabe->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(pnlTextEingabe);
    auto* bar = new QHBoxLayout();
    btnText_Abbrechen = named(new QPushButton(QStringLiteral("Abbrechen"), pnlTextEingabe), "btnText_Abbrechen");
    Label_FeldName = named(new QLabel(pnlTextEingabe), "Label_FeldName");
    Label_FeldName->setAlignment(Qt::AlignCenter);
    BtnText_OK = named(new QPushButton(QStringLiteral("OK"), pnlTextEingabe), "BtnText_OK");
    bar->addWidget(btnText_Abbrechen);
    bar->addWidget(Label_FeldName, 1);
    bar->addWidget(BtnText_OK);
    v->addLayout(bar);
    Edit_Eingabe = named(new QLineEdit(pnlTextEingabe), "Edit_Eingabe");
    Memo_Eingabe = named(new QPlainTextEdit(pnlTextEingabe), "Memo_Eingabe");
    DateEdit_Eingabe = named(new DateEdit(pnlTextEingabe), "DateEdit_Eingabe");
    v->addWidget(Edit_Eingabe);
    v->addWidget(Memo_Eingabe, 1);
    v->addWidget(DateEdit_Eingabe);
    v->addStretch(0);
    // Each editor gets its own filter object. Only the memo's filter lets Shift+Enter through.
    Edit_Eingabe->installEventFilter(new EingabeTasten(this, false));
    DateEdit_Eingabe->installEventFilter(new EingabeTasten(this, false));
    Memo_Eingabe->installEventFilter(new EingabeTasten(this, true));
    connect(BtnText_OK, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::BtnText_OKClick));
    connect(btnText_Abbrechen, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::btnText_AbbrechenClick));
    pnlTextEingabe->hide();
}

// The overlay's child widgets are copied into form members, so the handlers below reach them
// directly.
void TFormPlanner::baueAuswahl()
{
    Layout_Auswahl = new SelectionOverlay(this, "Layout_Search", QStringLiteral("Suche:"), 0);
    Button_auswahlAbbruch = Layout_Auswahl->Button_auswahlAbbruch;
    Label_AuswahlOben = Layout_Auswahl->Label_AuswahlOben;
    Button_showSearch = Layout_Auswahl->Button_showSearch;
    Layout_Search = Layout_Auswahl->Layout_Search;
    Edit_AuswahlSearch = Layout_Auswahl->Edit_AuswahlSearch;
    btnEdit_AuswahlClear = Layout_Auswahl->btnEdit_AuswahlClear;
    ListView_Auswahl = Layout_Auswahl->ListView_Auswahl;

    connect(Button_auswahlAbbruch, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::Button_auswahlAbbruchClick));
    connect(Button_showSearch, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::Button_showSearchClick));
    // Fires on every change of the search text and refills the list. Code that clears the field
    // without wanting a refill blocks the field's signals first.
    connect(Edit_AuswahlSearch, &QLineEdit::textChanged, this, guardedSlot(this, &TFormPlanner::Edit_AuswahlSearchChangeTracking));
    connect(ListView_Auswahl, &RowListView::itemClicked, this, guardedSlot(this, &TFormPlanner::ListView_AuswahlItemClick));
}

// Top offset in pixels for the text entry and for selection overlays whose kind has rand set: 23
// when FOverSize is set, else 0.
int TFormPlanner::obererRand() const
{
    return FOverSize ? 23 : 0;
}

// Positions the overlays. The editing panel is placed whether or not it is visible. The other
// overlays are placed only while visible, so callers show them first and place them after.
void TFormPlanner::platziereUeberlagerungen()
{
    if (Panel_Details) {
        // As large as it was laid out, but never past the planner's edges.
        const QRect p = UIPackPlanner1->geometry();
        // Example: a planner area of 385 by 500 gives h = min(665, max(100, 450)) = 450 and w =
        // min(545, max(200, 370)) = 370, centred 7 px from the left and 25 px from the top. The
        // floors of 100 and 200 hold even when the planner is smaller than that.
        const int h = std::min(665, std::max(100, p.height() - 50));
        const int w = std::min(545, std::max(200, p.width() - 15));
        Panel_Details->setGeometry(p.left() + (p.width() - w) / 2, p.top() + (p.height() - h) / 2, w, h);
    }
    if (pnlTextEingabe && pnlTextEingabe->isVisible()) {
        const int top = obererRand();
        pnlTextEingabe->setGeometry(0, top, width(), height() - top);
    }
    if (Layout_Auswahl && Layout_Auswahl->isVisible()) {
        const int top = auswahlArt(FAuswahlTyp).rand ? obererRand() : 0;
        Layout_Auswahl->place(QRect(0, top, width(), height() - top));
    }
    if (Layout_Team && Layout_Team->isVisible())
        Layout_Team->setGeometry(rect());
}

// Depth-first search by objectName through the QWidget children, in child order. The container
// itself is not compared. Non-widget children are skipped. Returns nullptr for a null container or
// when no widget matches.
QWidget* TFormPlanner::FindeKomponente(QWidget* container, const QString& name)
{
    if (!container)
        return nullptr;
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (w->objectName() == name)
            return w;
        if (QWidget* tiefer = FindeKomponente(w, name))
            return tiefer;
    }
    return nullptr;
}

// ---- the editing panel ----

void TFormPlanner::OeffneEintrag(const QString& dbKey, bool neu)
{
    // Without edit rights, or when FModel has no item for the key, nothing changes and no panel
    // opens.
    if (!DarfAendern())
        return;
    const TPlannerItem* item = FModel.findItem(dbKey);
    if (!item)
        return;
    // The view's handle for the job, reset to -1 when the panel closes.
    FDetailsItem = UIPackPlanner1->findItem(dbKey);
    FDetailsNeu = neu;
    // A copy of the job as it was opened. At OK its Title decides whether the subject needs
    // storing, and it is handed to SpeichereNeueZeiten.
    FDetailsEintrag = *item;
    // Every store call of the panel, the text entry and the selection uses this normalized GUID.
    FPlanungAktuelleGUID = Guid::normalize(item->DBKey);
    UIPackPlanner1->setSelectedItem(FDetailsItem);
    UIPackPlanner1ItemToCustomContentPanel(*item);
}

void TFormPlanner::UIPackPlanner1ItemToCustomContentPanel(const TPlannerItem& item)
{
    FDetailsOffen = true;
    // A nonzero Tag counts as done. For a new job this flag, not the store, holds the switch until
    // OK.
    FDetailsErledigt = item.Tag != 0;
    // Paired with halteFenster(false) in SchliesseDetails, which is reached on OK and on cancel.
    halteFenster(true);
    platziereUeberlagerungen();
    Panel_Details->show();
    Panel_Details->raise();
    // The list is looked up by name inside the panel, and it is filled only when found.
    auto* liste = qobject_cast<RowListView*>(FindeKomponente(Panel_Details, QStringLiteral("PlanungDetailsListView")));
    if (liste)
        fuelleDetailListe();
    DateEdit_von->setDate(item.StartTime.date());
    TimeEdit_von->setTime(item.StartTime.timeOnly());
    DateEdit_bis->setDate(item.EndTime.date());
    // An end at midnight is the end of the day before in the editor, so the day stays.
    if (item.EndTime.msecOfDay() == 0 && item.EndTime.toMSecs() > item.StartTime.toMSecs()) {
        DateEdit_bis->setDate(item.EndTime.addDays(-1).date());
        TimeEdit_bis->setTime(TDateTime(1.0));
    } else {
        TimeEdit_bis->setTime(item.EndTime.timeOnly());
    }
    Edit_Betreff->setText(item.Title);
    // Only planning levels 2 and 3 may change times and subject. The done switch is enabled at
    // every level that reached this point.
    const bool bearbeitbar = FBerPlanung == 2 || FBerPlanung == 3;
    for (QWidget* w : {static_cast<QWidget*>(DateEdit_von), static_cast<QWidget*>(TimeEdit_von),
                       static_cast<QWidget*>(DateEdit_bis), static_cast<QWidget*>(TimeEdit_bis),
                       static_cast<QWidget*>(Edit_Betreff)})
        w->setEnabled(bearbeitbar);
    PlannerSwitchErledigt->setChecked(item.Tag != 0);
    PlannerSwitchErledigt->setEnabled(true);
    // After the dialog opened: the subject is selected and takes the focus.
    Edit_Betreff->selectAll();
    Edit_Betreff->setFocus();
}

// Fills the detail rows of the current job. The business module is given the list's viewport width
// and font family to size the rows.
void TFormPlanner::fuelleDetailListe()
{
    TListViewData daten;
    daten.Width = PlanungDetailsListView->viewport()->width();
    daten.ValueFontFamily = PlanungDetailsListView->font().family();
    dm().Planung_FuelleListviewDetailanzeige(daten, FPlanungAktuelleGUID, false);
    UebertrageListViewDaten(daten, *PlanungDetailsListView);
}

// Runs when the done switch is flipped.
void TFormPlanner::PlannerSwitchErledigtSwitch(bool on)
{
    // A new job is stored when its panel is confirmed: marking it now would send a job that the
    // user may still cancel.
    if (FDetailsNeu) {
        FDetailsErledigt = on;
        return;
    }
    // An existing job stores the done state at once. If that store fails, the switch is set back
    // with its signals blocked, so resetting it does not run this handler again.
    if (!Gelungen(EintragNichtGespeichert(), [&] { return dm().Planung_SpeichernErledigt(FPlanungAktuelleGUID, on); })) {
        // The switch shows what the job holds.
        const QSignalBlocker still(PlannerSwitchErledigt);
        PlannerSwitchErledigt->setChecked(!on);
    }
}

bool TFormPlanner::UIPackPlanner1CustomContentPanelToItem()
{
    // Date plus time, where the time's value is a fraction of a day. Example: 08:30 adds 8.5 / 24
    // ≈ 0.354 day.
    const TDateTime von = TDateTime::fromDate(DateEdit_von->date()).addDays(TimeEdit_von->time().value());
    const TDateTime bis = TDateTime::fromDate(DateEdit_bis->date()).addDays(TimeEdit_bis->time().value());
    // Subject, done state and times (which also release the job) go together or the panel stays.
    const bool gespeichert = Gelungen(EintragNichtGespeichert(), [&] {
        return (Edit_Betreff->text() == FDetailsEintrag.Title
                || dm().Planung_AenderungenSpeichern(QStringLiteral("MPL_Betreff"), Edit_Betreff->text(), tetText, FPlanungAktuelleGUID))
               && (!FDetailsNeu || !FDetailsErledigt || dm().Planung_SpeichernErledigt(FPlanungAktuelleGUID, true))
               && planer().SpeichereNeueZeiten(von, bis, FDetailsEintrag, FModel, false);
    });
    if (!gespeichert)
        return false;
    // Only after all steps succeeded is the planner redrawn and the change reported.
    AktualisierePlanner();
    MeldePlanungsAenderung(false);
    return true;
}

void TFormPlanner::SchliesseDetails(bool uebernehmen)
{
    // Returns without doing anything when no panel is open.
    if (!detailsOffen())
        return;
    // Stored first, closed after: a store that fails leaves the panel open to try again.
    if (uebernehmen) {
        const TDateTime von = TDateTime::fromDate(DateEdit_von->date()).addDays(TimeEdit_von->time().value());
        const TDateTime bis = TDateTime::fromDate(DateEdit_bis->date()).addDays(TimeEdit_bis->time().value());
        // An end equal to the start is refused as well. Example: 10:00 to 10:00 on the same day.
        if (bis.toMSecs() <= von.toMSecs()) {
            // Refused: the job keeps its times and the panel stays open to correct them.
            DialogService::instance().showMessage(QStringLiteral("Das Ende muss nach dem Beginn liegen."));
            return;
        }
        if (!UIPackPlanner1CustomContentPanelToItem())
            return;
    } else if (FDetailsNeu) {
        // A new job that was never stored is not left behind locked.
        planer().VerwerfeNeuenEintrag(FPlanungAktuelleGUID);
    }
    Panel_Details->hide();
    FDetailsOffen = false;
    halteFenster(false);
    // The flag is read before it is reset, so the refresh below still knows a new job was
    // cancelled.
    const bool neu = FDetailsNeu;
    FDetailsNeu = false;
    FDetailsItem = -1;
    // Only a cancelled new job redraws here. OK redrew in UIPackPlanner1CustomContentPanelToItem,
    // and a cancelled existing job did not change its times.
    if (!uebernehmen && neu)
        AktualisierePlanner();
}

void TFormPlanner::PlanungDetailsListViewItemClick(int row)
{
    if (row < 0 || row >= PlanungDetailsListView->count())
        return;
    const RowItem& item = PlanungDetailsListView->item(row);
    // The field name and type are kept for BtnText_OKClick, which stores into them.
    FPlanungAktuellesEditierFeld = item.partText(QStringLiteral("Feld"));
    FPlanungAktuellesEditierFeldTyp = item.tag;
    const bool bearbeitbar = FBerPlanung == 2 || FBerPlanung == 3;
    // Text, memo, date and integer fields open the text entry. An object opens the awtArt list,
    // whose pick opens the list of that object kind. Cost type and team open their lists. Any
    // other field type does nothing.
    switch (item.tag) {
    case tetText:
    case tetMemo:
    case tetDatum:
    case tetInteger:
        if (bearbeitbar)
            ZeigeEingabeFuerFeld(TTextEditTyp(item.tag), item.partText(QStringLiteral("Wert")), item.partText(QStringLiteral("Bezeichnung")));
        break;
    case tetObjekt:
        if (bearbeitbar)
            ZeigeAuswahl(awtArt);
        break;
    case tetKostenArt:
        if (bearbeitbar)
            ZeigeAuswahl(awtKostenArt);
        break;
    case tetTeam:
        if (FBerPlanung == 3)
            ZeigeAuswahl(awtTeam);
        break;
    default:
        break;
    }
}

// ---- text entry ----

void TFormPlanner::ZeigeEingabeFuerFeld(TTextEditTyp typ, const QString& wert, const QString& caption)
{
    // All three editors are hidden and the validator left by an earlier integer entry is removed,
    // so each call starts from the same state.
    Edit_Eingabe->hide();
    Memo_Eingabe->hide();
    DateEdit_Eingabe->hide();
    Edit_Eingabe->setValidator(nullptr);
    Label_FeldName->setText(caption);
    QWidget* fokus = nullptr;
    switch (typ) {
    case tetMemo:
        Memo_Eingabe->setPlainText(wert);
        Label_FeldName->setText(caption + QStringLiteral(" (Zeilenumbruch mit Shift-Enter)"));
        fokus = Memo_Eingabe;
        break;
    case tetDatum: {
        // Only the first 10 characters are parsed as dd.MM.yyyy, so a trailing time does not
        // matter. An empty or unreadable value starts the picker at today.
        const auto d = QDate::fromString(wert.left(10), QStringLiteral("dd.MM.yyyy"));
        DateEdit_Eingabe->setDate(d.isValid() ? d : QDate::currentDate());
        fokus = DateEdit_Eingabe;
        break;
    }
    case tetInteger:
        Edit_Eingabe->setText(wert);
        // Digits only, with no sign. A digit string too long for int is still rejected later by
        // toInt.
        Edit_Eingabe->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit_Eingabe));
        Edit_Eingabe->setInputMethodHints(Qt::ImhDigitsOnly);
        fokus = Edit_Eingabe;
        break;
    default:
        Edit_Eingabe->setText(wert);
        Edit_Eingabe->setInputMethodHints(Qt::ImhNone);
        fokus = Edit_Eingabe;
        break;
    }
    // The editor is shown before the overlay, and focus is set after the overlay is visible.
    fokus->show();
    TextEingabeAnzeigen(true);
    fokus->setFocus();
}

// Shows or hides the text entry overlay.
void TFormPlanner::TextEingabeAnzeigen(bool an)
{
    if (!an) {
        pnlTextEingabe->hide();
        return;
    }
    // Shown before placing: platziereUeberlagerungen sizes pnlTextEingabe only while it is
    // visible.
    pnlTextEingabe->show();
    platziereUeberlagerungen();
    pnlTextEingabe->raise();
}

void TFormPlanner::BtnText_OKClick()
{
    // A value goes only into the job open in the panel, and only for a user who may edit it.
    if (!pnlTextEingabe->isVisible() || !detailsOffen() || !DarfAendern(2))
        return;
    // A value that is not stored is said, and the entry stays open with it.
    const auto speichere = [this](const std::function<bool()>& f) { return Gelungen(EintragNichtGespeichert(), f); };
    // The type and field come from the row clicked in PlanungDetailsListViewItemClick. A failed
    // store returns early, so the entry stays open with the value.
    switch (FPlanungAktuellesEditierFeldTyp) {
    case tetText:
        if (!speichere([&] {
                return dm().Planung_AenderungenSpeichern(FPlanungAktuellesEditierFeld, Edit_Eingabe->text(), tetText, FPlanungAktuelleGUID);
            }))
            return;
        break;
    case tetMemo:
        if (!speichere([&] {
                return dm().Planung_AenderungenSpeichern(FPlanungAktuellesEditierFeld, Memo_Eingabe->toPlainText(), tetMemo,
                                                         FPlanungAktuelleGUID);
            }))
            return;
        break;
    case tetDatum:
        if (!speichere([&] {
                // A date is stored as the start of that day.
                return dm().Planung_AenderungenSpeichern(FPlanungAktuellesEditierFeld, QVariant(DateEdit_Eingabe->date().startOfDay()),
                                                         tetDatum, FPlanungAktuelleGUID);
            }))
            return;
        break;
    case tetInteger: {
        bool ok = false;
        // The text is trimmed first. Empty text or a number beyond int range leaves ok false.
        const int nr = Edit_Eingabe->text().trimmed().toInt(&ok);
        if (!ok) {
            // Not a whole number in range: said so, nothing stored, the entry stays open.
            DialogService::instance().showMessage(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(Edit_Eingabe->text()));
            return;
        }
        // The integer goes through its own store call, keyed by the job alone and not by the field
        // name.
        if (!speichere([&] { return dm().Planung_SpeichernOrderNr(FPlanungAktuelleGUID, nr); }))
            return;
        break;
    }
    // Any other type closes the entry without storing.
    default:
        break;
    }
    // Reached only after a successful store, or for a type that stores nothing. The refill shows
    // the stored value.
    TextEingabeAnzeigen(false);
    fuelleDetailListe();
}

// Closes without storing. The editors keep their text until the next ZeigeEingabeFuerFeld.
void TFormPlanner::btnText_AbbrechenClick()
{
    TextEingabeAnzeigen(false);
}

// ---- selection overlay ----

void TFormPlanner::ZeigeAuswahl(TAuswahlTyp typ)
{
    {
        // Cleared with signals blocked, so no refill runs for the kind selected before.
        const QSignalBlocker still(Edit_AuswahlSearch);
        Edit_AuswahlSearch->clear();
    }
    Layout_Search->hide();
    // Set before the fill, because the search handler and the item click both read FAuswahlTyp.
    FAuswahlTyp = typ;
    const AuswahlArt art = auswahlArt(typ);
    Label_AuswahlOben->setText(art.titel);
    Button_showSearch->setVisible(art.suche);
    // Shown before the rows are filled: they are laid out for the list's width.
    const int top = art.rand ? obererRand() : 0;
    Layout_Auswahl->open(QRect(0, top, width(), height() - top));
    // First fill: Top 0 and no filter.
    AuswahlDatenAktualisieren(typ, 0, QString());
}

void TFormPlanner::AuswahlDatenAktualisieren(TAuswahlTyp typ, int Top, const QString& filter)
{
    TListViewData daten;
    daten.Width = ListView_Auswahl->viewport()->width();
    // Top and filter go to the business module as given. daten.Tag records the kind that filled
    // the list.
    dm().ZeigeAuswahlRefreshDaten(daten, typ, Top, filter, 0);
    daten.Tag = int(typ);
    UebertrageListViewDaten(daten, *ListView_Auswahl);
    // Row layout by the kind that filled the list.
    ListView_Auswahl->beginUpdate();
    const int breite = ListView_Auswahl->viewport()->width();
    // The row's text stands inside the row's margins; the business module sized it for the
    // whole list width.
    const QMargins rand = ListView_Auswahl->rowDelegate()->itemMargins();
    for (int i = 0; i < ListView_Auswahl->count(); ++i) {
        RowItem& row = ListView_Auswahl->item(i);
        // Every row's text part, when it has one, gets width 0 before the kind-specific layout
        // below.
        RowPart* text = row.part(kAuswahlText);
        if (text)
            text->width = 0;
        if (typ == awtAdresse && text) {
            text->offset = QPointF(0, 20);
            text->wordWrap = true;
            text->textAlign = Qt::AlignLeft | Qt::AlignTop;
            // The height is measured at the list width minus the delegate's left and right
            // margins. Example: h = 60 gives a row of max(50, 85) = 85; h = 20 gives the minimum
            // of 50.
            const int h = ListView_Auswahl->measureTextHeight(i, kAuswahlText, breite - rand.left() - rand.right());
            text->height = h;
            row.height = std::max(50, h + 25);
        } else if (typ == awtTeam) {
            SelectionOverlay::layOutTeamRow(row, breite);
        } else {
            row.height = 50;
            if (text) {
                text->offset = QPointF(0, 20);
                text->height = 30;
            }
        }
    }
    ListView_Auswahl->endUpdate();
    // With 20 or more unfiltered rows the search row is shown, emptied without a refill. A
    // filtered fill leaves the search row as it is.
    if (ListView_Auswahl->count() >= 20 && filter.isEmpty()) {
        const QSignalBlocker still(Edit_AuswahlSearch);
        Edit_AuswahlSearch->clear();
        Layout_Search->show();
    }
}

// Runs on every change of the search text.
void TFormPlanner::Edit_AuswahlSearchChangeTracking()
{
    // Whitespace alone counts as empty and brings back the unfiltered list with Top 0. A real
    // filter is sent with Top 200.
    const QString t = Edit_AuswahlSearch->text().trimmed();
    if (!t.isEmpty())
        AuswahlDatenAktualisieren(FAuswahlTyp, 200, t);
    else
        AuswahlDatenAktualisieren(FAuswahlTyp, 0, QString());
}

void TFormPlanner::Button_showSearchClick()
{
    if (Layout_Search->isVisible()) {
        // Clearing here is not blocked: a non-empty text, once cleared, triggers the unfiltered
        // refill.
        if (!Edit_AuswahlSearch->text().isEmpty())
            Edit_AuswahlSearch->clear();
        Layout_Search->hide();
    } else {
        Layout_Search->show();
        Edit_AuswahlSearch->setFocus();
    }
}

void TFormPlanner::Button_auswahlAbbruchClick()
{
    Layout_Auswahl->hide();
    Layout_Search->hide();
    // Reset to awtNone, and the field is cleared with signals blocked, so no refill runs for a
    // closed overlay.
    FAuswahlTyp = awtNone;
    const QSignalBlocker still(Edit_AuswahlSearch);
    Edit_AuswahlSearch->clear();
}

// Opens a selection list after a pick in another one.
void TFormPlanner::ZeigeAuswahlVerzoegert(TAuswahlTyp typ)
{
    // The second overlay opens once the first has closed.
    QPointer<TFormPlanner> guard(this);
    // Runs 100 ms later. The QPointer skips the call if the form was destroyed before then.
    Scheduler::instance().later(100, [guard, typ] {
        if (guard)
            planerHandler([&] { guard->ZeigeAuswahl(typ); });
    });
}

void TFormPlanner::ListView_AuswahlItemClick(int row)
{
    // A second click while this one runs, which processEvents below can deliver, returns at once.
    const ReentryGuard::Entry lauf = FAuswahlKlick.enter();
    if (!lauf || row < 0 || row >= ListView_Auswahl->count())
        return;
    // The row is copied, not referenced, before the overlay hides and events run.
    const RowItem item = ListView_Auswahl->item(row);
    Layout_Auswahl->hide();
    QCoreApplication::processEvents();
    // A row the download removed while the list was open is not taken, as in the main window.
    if (!dm().AuswahlZeileVorhanden(FAuswahlTyp, item.tag, item.partText(kAuswahlDetail))) {
        DialogService::instance().showMessage(QStringLiteral("Der gewählte Eintrag ist nicht mehr vorhanden!"));
        return;
    }
    // The job GUID is taken once, so every store below targets the same job.
    const QString job = FPlanungAktuelleGUID;
    // While the team administration is hidden, a pick goes into the open job. While it is visible,
    // only a person picked as team leader is stored.
    if (!Layout_Team->isVisible()) {
        // A pick goes only into the job open in the panel, and only for a user who may edit it.
        if (!detailsOffen() || !DarfAendern(2))
            return;
        bool gespeichert = false;
        // A pick that is not stored is said, and nothing else is read: the file may be held.
        const auto speichere = [&](const std::function<bool()>& f) { gespeichert = Gelungen(EintragNichtGespeichert(), f); };
        switch (FAuswahlTyp) {
        case awtAdresse: speichere([&] { return dm().Planung_SpeichernObjekt(job, QStringLiteral("A"), item.tag); }); break;
        case awtProjekt: speichere([&] { return dm().Planung_SpeichernObjekt(job, QStringLiteral("P"), item.tag); }); break;
        case awtAuftrag: speichere([&] { return dm().Planung_SpeichernObjekt(job, QStringLiteral("B"), item.tag); }); break;
        case awtWerkauftrag: speichere([&] { return dm().Planung_SpeichernObjekt(job, QStringLiteral("W"), item.tag); }); break;
        case awtKostenArt: speichere([&] { return dm().Planung_SpeichernKostenart(job, item.partText(kAuswahlDetail)); }); break;
        case awtTeam:
            // Choosing the team is planning level 3 only.
            if (FBerPlanung == 3)
                speichere([&] {
                    return dm().Planung_SpeichernTeam(job, Guid::normalize(item.partText(kAuswahlGuid).left(Guid::TextLength)));
                });
            break;
        case awtArt: {
            // The detail's first letter picks the next list, opened after a delay. "I" is stored
            // directly. Any other letter does nothing.
            const QString art = item.partText(kAuswahlDetail).left(1);
            if (art == QLatin1String("A"))
                ZeigeAuswahlVerzoegert(awtAdresse);
            else if (art == QLatin1String("B"))
                ZeigeAuswahlVerzoegert(awtAuftrag);
            else if (art == QLatin1String("P"))
                ZeigeAuswahlVerzoegert(awtProjekt);
            else if (art == QLatin1String("W"))
                ZeigeAuswahlVerzoegert(awtWerkauftrag);
            else if (art == QLatin1String("I"))
                speichere([&] { return dm().Planung_SpeichernObjekt(job, QStringLiteral("I"), item.tag); });
            break;
        }
        default:
            break;
        }
        // Refilled only after a successful store. Opening a follow-up list leaves gespeichert
        // false.
        if (gespeichert)
            fuelleDetailListe();
    } else if (FAuswahlTyp == awtPersonal && FBerPlanung == 3 && Guid::isGuidText(FTeamAktuelleGUID)) {
        // One that is not stored is said, and nothing else is read: the file may be held.
        if (Gelungen(TeamNichtGespeichert(), [&] {
                return dm().Planung_TeamLeaderEintragen(FTeamAktuelleGUID, item.tag, dm().InternalLeseTXT(QStringLiteral("User_Kurz"), QString()));
            })) {
            // On success the leader label shows the person's name, and the team list is refilled.
            TeamLabelLeader->setText(dm().Planung_GibPersonalSuchBez(item.tag));
            fuelleTeamListe();
        }
    }
}
