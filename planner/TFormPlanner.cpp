// The planner window itself: its tool bar and navigation, the side panel with the view settings,
// the team drawer, and the planner control with its jobs.

#include "TFormPlanner.h"
#include "FailureText.h"

#include "GuardedSlot.h"
#include "TdmPlanner.h"
#include "ListViewRows.h"

#include "store/StoreOutcome.h"
#include "store/Tdm.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/core/Guid.h"
#include "uikit/DateEdit.h"
#include "uikit/Drawer.h"
#include "uikit/KeepOnScreen.h"
#include "uikit/PlannerView.h"
#include "uikit/RowListView.h"
#include "uikit/WidgetNames.h"
#include "uikit/Switch.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Part names of a team row in the team drawer: the shown name, the team's GUID, and the check
// mark.
const QString kTeamText = QStringLiteral("TeamText");
const QString kTeamGuid = QStringLiteral("TeamGuid");
const QString kTeamAccessory = QStringLiteral("TeamAccessory");

// The done mark: a green disc with a white tick, 24 x 24.
const QPixmap& okIcon()
{
    // Drawn once on the first call and kept from then on. The disc leaves a 1 px transparent
    // border, and the tick is a three-point line with round caps.
    static const QPixmap icon = [] {
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 160, 67));
        p.drawEllipse(QRectF(1, 1, 22, 22));
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(6.5, 12.5), QPointF(10.5, 16.5), QPointF(17.5, 8)}));
        return pm;
    }();
    return icon;
}

// Maps the model's mode to the control's mode. Every other mode, pmDay included, is shown as
// MultiDay.
PlannerView::Mode viewMode(TPlannerMode m)
{
    switch (m) {
    case TPlannerMode::pmMultiResDay: return PlannerView::Mode::MultiResDay;
    case TPlannerMode::pmDayPeriod: return PlannerView::Mode::DayPeriod;
    case TPlannerMode::pmHalfDayPeriod: return PlannerView::Mode::HalfDayPeriod;
    default: return PlannerView::Mode::MultiDay;
    }
}

} // namespace

// The widgets are built before FormCreate, which hides the details panel that baueOberflaeche
// creates. The end of a session is followed only if the business module exists at this point.
TFormPlanner::TFormPlanner(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("FormPlanner"));
    setWindowTitle(QStringLiteral("Kalender / Planung"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/moravel-planung.png")));
    resize(1200, 800);
    baueOberflaeche();
    FormCreate();
    if (Tdm* d = Tdm::instance())
        connect(d, &Tdm::SitzungEndet, this, &TFormPlanner::NachSitzungsende);
}

TFormPlanner::~TFormPlanner()
{
    // Deleted with the program, without being closed: a new job open in the panel is not left
    // behind locked. No message any more at this point; the job simply stays when that fails.
    if (detailsOffen() && FDetailsNeu && TdmPlanner::instance()) {
        try {
            planer().VerwerfeNeuenEintrag(FPlanungAktuelleGUID);
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Planer: neuer, verworfener Auftrag nicht entfernt, er bleibt"));
        }
    }
}

// Both accessors dereference the module instances without a check, so they may only be called
// while the modules exist; AktualisierePlanner tests for both first.
Tdm& TFormPlanner::dm() const
{
    return *Tdm::instance();
}

TdmPlanner& TFormPlanner::planer() const
{
    return *TdmPlanner::instance();
}

void TFormPlanner::baueOberflaeche()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    ToolBar1 = named(new QWidget(this), "ToolBar1");
    QWidget* bar = ToolBar1;
    auto* h = new QHBoxLayout(bar);
    Button1 = named(new QPushButton(QStringLiteral("\u2630"), bar), "Button1");
    btn_zurueck_offen = named(new QPushButton(bar), "btn_zurueck_offen");
    // Shown only when AktualisierePlanner finds open past jobs.
    btn_zurueck_offen->hide();
    btn_zurueckWoche = named(new QPushButton(QStringLiteral("<<"), bar), "btn_zurueckWoche");
    btn_zurueckEinzel = named(new QPushButton(QStringLiteral("<"), bar), "btn_zurueckEinzel");
    Planung_Label_OBEN = named(new QLabel(bar), "Planung_Label_OBEN");
    Planung_Label_OBEN->setAlignment(Qt::AlignCenter);
    Planung_Label_OBEN->setCursor(Qt::PointingHandCursor);
    // The header acts as a button: eventFilter catches its mouse release to open the date picker.
    Planung_Label_OBEN->installEventFilter(this);
    QFont kopf = Planung_Label_OBEN->font();
    kopf.setPointSize(kopf.pointSize() + 2);
    kopf.setBold(true);
    Planung_Label_OBEN->setFont(kopf);
    DateEdit1 = named(new DateEdit(bar), "DateEdit1");
    DateEdit1->hide();
    // The picker stays hidden and disabled until the header is clicked, and it returns to that
    // state when closed or cancelled.
    DateEdit1->setEnabled(false);
    btn_vorEinzel = named(new QPushButton(QStringLiteral(">"), bar), "btn_vorEinzel");
    btn_vorWoche = named(new QPushButton(QStringLiteral(">>"), bar), "btn_vorWoche");
    ButtonRefresh = named(new QPushButton(QStringLiteral("Heute"), bar), "ButtonRefresh");
    btn_TeamAuswahlAnzeige = named(new QPushButton(QStringLiteral("Teams"), bar), "btn_TeamAuswahlAnzeige");
    Button8 = named(new QPushButton(QStringLiteral("Schliessen"), bar), "Button8");
    // On a small screen the bar must fit: the buttons of a symbol or a short word are only as
    // wide as their text (the style would give each 80 px), and the header wraps.
    for (QPushButton* b : {Button1, btn_zurueckWoche, btn_zurueckEinzel, btn_vorEinzel, btn_vorWoche, ButtonRefresh,
                           btn_TeamAuswahlAnzeige})
        b->setMaximumWidth(std::max(36, b->fontMetrics().horizontalAdvance(b->text()) + 24));
    Planung_Label_OBEN->setWordWrap(true);
    h->addWidget(Button1);
    h->addWidget(btn_zurueck_offen);
    h->addWidget(btn_zurueckWoche);
    h->addWidget(btn_zurueckEinzel);
    // The header takes all spare width (stretch 1), so the buttons stay at the edges.
    h->addWidget(Planung_Label_OBEN, 1);
    h->addWidget(DateEdit1);
    h->addWidget(btn_vorEinzel);
    h->addWidget(btn_vorWoche);
    h->addWidget(ButtonRefresh);
    h->addWidget(btn_TeamAuswahlAnzeige);
    h->addWidget(Button8);
    v->addWidget(bar);

    UIPackPlanner1 = named(new PlannerView(this), "UIPackPlanner1");
    v->addWidget(UIPackPlanner1, 1);

    // These build the side panel, details, text input, pick list and team administration. They
    // must exist before the connections below and before FormCreate.
    baueSeitenleiste();
    baueDetails();
    baueTextEingabe();
    baueAuswahl();
    baueTeamVerwaltung();

    connect(Button8, &QPushButton::clicked, this, &QWidget::close);
    connect(Button1, &QPushButton::clicked, this, guardedSlot([this] { MultiView1->showMaster(); }));
    // Moves the first shown day by a number of days, which may be negative, and rebuilds. Each
    // navigation button passes its own count.
    auto schritt = [this](double tage) {
        FPlanDatumEins = FPlanDatumEins.addDays(tage);
        AktualisierePlanner();
    };
    connect(btn_zurueckEinzel, &QPushButton::clicked, this, guardedSlot([schritt] { schritt(-1); }));
    connect(btn_vorEinzel, &QPushButton::clicked, this, guardedSlot([schritt] { schritt(1); }));
    // By the number of days shown, not by a week.
    connect(btn_zurueckWoche, &QPushButton::clicked, this, guardedSlot([this, schritt] { schritt(-NumberBox_Tage->value()); }));
    connect(btn_vorWoche, &QPushButton::clicked, this, guardedSlot([this, schritt] { schritt(NumberBox_Tage->value()); }));
    // Jumps back to a day with open past jobs. A result whose date part is not above 0 keeps the
    // first day, and the view is rebuilt either way.
    connect(btn_zurueck_offen, &QPushButton::clicked, this, guardedSlot([this] {
        const TDateTime d = planer().VergangenheitOffeneTermineDatum(FPlanDatumEins, FUserLPE_ID);
        if (d.dateOnly().value() > 0)
            FPlanDatumEins = d;
        AktualisierePlanner();
    }));
    // Resets both the first day of the vertical view and the start of the horizontal view to
    // today.
    connect(ButtonRefresh, &QPushButton::clicked, this, guardedSlot([this] {
        FPlanDatumEins = Clock::today();
        FPlanQuerDatumEins = Clock::today();
        AktualisierePlanner();
    }));
    // The picked day replaces the first day only when it differs from the current first day's
    // date, so closing the picker on the same day does not rebuild.
    connect(DateEdit1, &DateEdit::closePicker, this, guardedSlot([this] {
        const TDateTime tag = TDateTime::fromDate(DateEdit1->date());
        DateEdit1->setEnabled(false);
        DateEdit1->hide();
        if (tag.toMSecs() != FPlanDatumEins.dateOnly().toMSecs()) {
            FPlanDatumEins = tag;
            AktualisierePlanner();
        }
    }));
    // Cancelling only hides the picker again; the first day stays as it was.
    connect(DateEdit1, &DateEdit::pickerCancelled, this, guardedSlot([this] {
        DateEdit1->setEnabled(false);
        DateEdit1->hide();
    }));
    connect(btn_TeamAuswahlAnzeige, &QPushButton::clicked, this, guardedSlot([this] { MultiView_AnzeigeTeams->showMaster(); }));

    // The planner control's events.
    connect(UIPackPlanner1, &PlannerView::cellDoubleClicked, this, guardedSlot([this](const PlannerView::Cell& cell) {
        if (detailsOffen())
            return; // only while no job is being edited
        // The cell's time becomes the new job's start, and the cell's row index picks its team
        // row.
        NeuerEintragAnPosition(cell.time, cell.resource);
    }));
    // The index is the item's position among the control's items, which zeigeModell builds in the
    // order of FModel.Items. at() throws on an index outside them, which ends only this guarded
    // handler.
    auto oeffne = [this](int i) {
        if (!detailsOffen())
            OeffneEintrag(UIPackPlanner1->items().at(size_t(i)).key, false);
    };
    // A double click and the control's edit request both open the job, but never while the details
    // panel is open.
    connect(UIPackPlanner1, &PlannerView::itemDoubleClicked, this, guardedSlot(oeffne));
    connect(UIPackPlanner1, &PlannerView::itemEditRequested, this, guardedSlot(oeffne));
    connect(UIPackPlanner1, &PlannerView::itemMoved, this, guardedSlot(this, &TFormPlanner::UIPackPlanner1AfterMoveItem));
    connect(UIPackPlanner1, &PlannerView::itemSized, this, guardedSlot(this, &TFormPlanner::UIPackPlanner1AfterSizeItem));
    connect(UIPackPlanner1, &PlannerView::deleteRequested, this, guardedSlot(this, &TFormPlanner::UIPackPlanner1BeforeDeleteItem));
    // Draws the done mark on items with tag 1 that are at least 28 px in each direction, in the
    // bottom-right corner with a 2 px gap. For a rect whose right edge is x 99, the icon spans 100
    // - 26 = 74 to 97.
    UIPackPlanner1->afterDrawItem = [](QPainter& p, const QRect& r, const PlannerViewItem& item) {
        if (item.tag == 1 && r.width() >= 28 && r.height() >= 28)
            p.drawPixmap(QRect(r.right() + 1 - 26, r.bottom() + 1 - 26, 24, 24), okIcon());
    };
    // Styles the position headers: the day views by date, the team views by the team's colour from
    // FTeamFarben.
    UIPackPlanner1->beforeDrawPositionText = [this](PlannerView::HeaderStyle& st, int position) {
        const TPlannerMode m = FModel.Mode;
        if (m == TPlannerMode::pmDay || m == TPlannerMode::pmMultiDay) {
            SetzeZeichenStil(st.fill, st.bold, UIPackPlanner1->positionDate(position), Clock::today());
        } else if (plannerModeZeigtTeams(m)) {
            st.bold = true;
            // With several teams per day, the positions repeat each day. With 3 teams, position 7
            // is team row 7 % 3 = 1. The max(1, …) keeps the modulo from dividing by zero.
            const int perDay = std::max(1, int(FModel.Positions.size()));
            const int res = m == TPlannerMode::pmMultiResDay ? position % perDay : position;
            // The first row keeps the default fill while the no-team row is shown, and so does any
            // position without a colour entry.
            if ((res <= 0 && FbOhneTeamAnzeigen) || res >= int(FTeamFarben.size()))
                return;
            const std::uint32_t farbe = FTeamFarben[size_t(res)];
            // 0 means no colour (zeigeModell gives the no-team row 0), so the default fill stays.
            if (farbe != 0)
                st.fill = QColor::fromRgba(farbe);
        }
    };
    // Only the horizontal views and the multi-team day view get the today and weekend style on
    // their group headers.
    UIPackPlanner1->beforeDrawGroupText = [this](PlannerView::HeaderStyle& st, TDateTime tag, int) {
        if (FModel.Mode == TPlannerMode::pmHalfDayPeriod || FModel.Mode == TPlannerMode::pmMultiResDay)
            SetzeZeichenStil(st.fill, st.bold, tag, Clock::today());
    };
}

void TFormPlanner::baueSeitenleiste()
{
    // A left drawer 320 px wide holds the view settings. Its controls only exist from here on, so
    // the connections to them follow in this method.
    MultiView1 = named(new Drawer(this, Drawer::Edge::Left, 320), "MultiView1");
    QWidget* panel = MultiView1->panel();
    QVBoxLayout* v = MultiView1->panelLayout();
    PlanungBtnTeamVerwaltung = named(new QPushButton(QStringLiteral("zur Teamverwaltung >>>"), panel), "PlanungBtnTeamVerwaltung");
    v->addWidget(PlanungBtnTeamVerwaltung);
    // Adds one settings row: the label takes the spare width and the control sits to its right.
    auto zeile = [&](const QString& text, QWidget* control, QWidget* in, QVBoxLayout* lay) {
        auto* h = new QHBoxLayout();
        h->addWidget(new QLabel(text, in), 1);
        h->addWidget(control);
        lay->addLayout(h);
    };
    Switch_Teams = named(new Switch(panel), "Switch_Teams");
    Switch_AnsichtQuer = named(new Switch(panel), "Switch_AnsichtQuer");
    zeile(QStringLiteral("Teams anzeigen: "), Switch_Teams, panel, v);
    zeile(QStringLiteral("Ansichtquer"), Switch_AnsichtQuer, panel, v);
    // Layout8 holds the settings of the horizontal view and Layout9 those of the vertical view;
    // ZeigeAnsicht shows one of them.
    Layout8 = named(new QWidget(panel), "Layout8");
    auto* l8 = new QVBoxLayout(Layout8);
    l8->setContentsMargins(0, 0, 0, 0);
    Switch_AnsichtQuerHalbeTage = named(new Switch(Layout8), "Switch_AnsichtQuerHalbeTage");
    zeile(QStringLiteral("Zeige halbe Tage"), Switch_AnsichtQuerHalbeTage, Layout8, l8);
    v->addWidget(Layout8);

    Layout9 = named(new QWidget(panel), "Layout9");
    auto* l9 = new QVBoxLayout(Layout9);
    l9->setContentsMargins(0, 0, 0, 0);
    l9->addWidget(new QLabel(QStringLiteral("Zeiten von - bis:"), Layout9));
    auto zahl = [&](const char* name, int von, int bis) {
        auto* s = named(new QSpinBox(Layout9), name);
        s->setRange(von, bis);
        return s;
    };
    // The ranges are 1 to 10 days, start hour 0 to 22, end hour 1 to 24, and a division height of
    // 5 to 200.
    NumberBox_Tage = zahl("NumberBox_Tage", 1, 10);
    NumberBox_StdVon = zahl("NumberBox_StdVon", 0, 22);
    NumberBox_StdBis = zahl("NumberBox_StdBis", 1, 24);
    NumberBox_TeilungHoehe = zahl("NumberBox_TeilungHoehe", 5, 200);
    ComboBox_Teilung = named(new QComboBox(Layout9), "ComboBox_Teilung");
    // Only divisions that fit into an hour evenly are offered, so 60 / division in
    // AktualisierePlanner leaves no remainder.
    ComboBox_Teilung->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"),
                                QStringLiteral("30"), QStringLiteral("60")});
    zeile(QStringLiteral("Anzahl Tage:"), NumberBox_Tage, Layout9, l9);
    zeile(QStringLiteral("Std. von:"), NumberBox_StdVon, Layout9, l9);
    zeile(QStringLiteral("Std. bis:"), NumberBox_StdBis, Layout9, l9);
    l9->addWidget(new QLabel(QStringLiteral("Stundenteilung"), Layout9));
    zeile(QStringLiteral("in Minuten:"), ComboBox_Teilung, Layout9, l9);
    zeile(QStringLiteral("Höhe der Teilung"), NumberBox_TeilungHoehe, Layout9, l9);
    v->addWidget(Layout9);
    v->addStretch(1);

    // Each control writes its setting at once and rebuilds; loading them writes nothing.
    auto zahlSetting = [this](QSpinBox* box, const char* key) {
        // Each caller passes a string literal as the key, so capturing the pointer is enough.
        // While ladeEinstellungen fills the boxes, nothing is written or rebuilt.
        connect(box, &QSpinBox::valueChanged, this, guardedSlot([this, key](int wert) {
            if (FLaedtEinstellungen)
                return;
            dm().InternalSchreibeINT(QString::fromLatin1(key), wert);
            AktualisierePlanner();
        }));
    };
    zahlSetting(NumberBox_Tage, "PlanungAnzahlTage");
    zahlSetting(NumberBox_StdVon, "PlanungStdVon");
    zahlSetting(NumberBox_StdBis, "PlanungStdBis");
    zahlSetting(NumberBox_TeilungHoehe, "PlanungStdTeilungHoehe");
    // An index of -1, which setCurrentIndex gives for a stored division not in the list, writes
    // nothing. Otherwise the item's text is stored as minutes.
    connect(ComboBox_Teilung, &QComboBox::currentIndexChanged, this, guardedSlot([this](int i) {
        if (FLaedtEinstellungen || i < 0)
            return;
        dm().InternalSchreibeINT(QStringLiteral("PlanungStdTeilung"), ComboBox_Teilung->itemText(i).toInt());
        AktualisierePlanner();
    }));
    // Switching teams on shows the team button; switching off leaves the button to FormActivate
    // and AktualisierePlanner, which set it by level. The view is rebuilt only while the side
    // panel is open.
    connect(Switch_Teams, &Switch::switched, this, guardedSlot([this](bool an) {
        dm().InternalSchreibeBool(QStringLiteral("PlanungZeigeTeams"), an);
        if (an)
            btn_TeamAuswahlAnzeige->show();
        if (MultiView1->isOpen())
            AktualisierePlanner();
    }));
    // The horizontal view also changes which settings and buttons are shown, and only while the
    // panel is open.
    connect(Switch_AnsichtQuer, &Switch::switched, this, guardedSlot([this](bool an) {
        dm().InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuer"), an);
        if (MultiView1->isOpen()) {
            ZeigeAnsicht(an);
            AktualisierePlanner();
        }
    }));
    connect(Switch_AnsichtQuerHalbeTage, &Switch::switched, this, guardedSlot([this](bool an) {
        dm().InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuerHalbeTage"), an);
        if (MultiView1->isOpen())
            AktualisierePlanner();
    }));
    connect(MultiView1, &Drawer::startShowing, this, guardedSlot([this] {
        // Whoever is not restricted to some teams may open the administration, and only at
        // planning level 3: below it the button would lead nowhere.
        PlanungBtnTeamVerwaltung->setEnabled(FBerPlanung == 3 && !planer().IstTeamEingeschraenkt(dm().AngemeldeterUserID));
    }));
    connect(PlanungBtnTeamVerwaltung, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::PlanungBtnTeamVerwaltungClick));

    // The team drawer.
    MultiView_AnzeigeTeams = named(new Drawer(this, Drawer::Edge::Right, 320), "MultiView_AnzeigeTeams");
    // A right drawer of the same width lists the teams the user may tick for display.
    QWidget* tp = MultiView_AnzeigeTeams->panel();
    QVBoxLayout* tv = MultiView_AnzeigeTeams->panelLayout();
    tv->addWidget(new QLabel(QStringLiteral("Anzeige der Teams anpassen"), tp));
    ListView_AktiveTeams = named(new RowListView(tp), "ListView_AktiveTeams");
    // The name is drawn 5 px in and 10 px down, and the check mark starts hidden. Item clicks read
    // the team's GUID from the kTeamGuid part.
    RowPart text = RowPart::makeText(kTeamText);
    text.offset = QPointF(5, 10);
    RowPart accessory = RowPart::makeAccessory(kTeamAccessory, 24);
    accessory.visible = false;
    ListView_AktiveTeams->setAppearance({text, RowPart::makeText(kTeamGuid, false), accessory});
    ListView_AktiveTeams->setItemHeight(44);
    tv->addWidget(ListView_AktiveTeams, 1);
    Button2 = named(new QPushButton(QStringLiteral("Alle Teams anzeigen"), tp), "Button2");
    tv->addWidget(Button2);
    // The list is loaded afresh each time the drawer opens, and closing the drawer rebuilds the
    // planner with the chosen teams.
    connect(MultiView_AnzeigeTeams, &Drawer::startShowing, this, guardedSlot(this, &TFormPlanner::ladeAktiveTeams));
    connect(MultiView_AnzeigeTeams, &Drawer::hidden, this, guardedSlot(this, &TFormPlanner::AktualisierePlanner));
    // A click flips the row's check and its mark, redraws only that row, and passes the team's
    // GUID and new state to the business module. The planner itself is rebuilt when the drawer
    // closes.
    connect(ListView_AktiveTeams, &RowListView::itemClicked, this, guardedSlot([this](int row) {
        RowItem& item = ListView_AktiveTeams->item(row);
        item.checked = !item.checked;
        if (RowPart* mark = item.part(kTeamAccessory))
            mark->visible = item.checked;
        ListView_AktiveTeams->refreshItem(row);
        planer().AktiveTeamsToogleTeam(item.partText(kTeamGuid), item.checked);
    }));
    connect(Button2, &QPushButton::clicked, this, guardedSlot([this] {
        planer().AktiveTeamsLoeschen();
        MultiView_AnzeigeTeams->hideMaster(); // which rebuilds
    }));
}

// The business module fills plain row data, and UebertrageListViewDaten replaces the list's rows
// with it.
void TFormPlanner::ladeAktiveTeams()
{
    TListViewData daten;
    planer().AktiveTeamsFuelleListView(daten);
    UebertrageListViewDaten(daten, *ListView_AktiveTeams);
}

void TFormPlanner::FormCreate()
{
    setContentsMargins(0, 0, 0, 0);
    Panel_Details->hide();
}

void TFormPlanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Laid out for a large screen: on a smaller one the window keeps to it.
    keepOnScreen(*this);
    // Only a show the program asked for reruns FormShow, which resets the date to today and
    // reloads settings and user. A spontaneous show from the window system keeps the view as it
    // was.
    if (!event->spontaneous())
        planerHandler([this] { FormShow(); });
}

void TFormPlanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Each time the window becomes active, the team button is set by the planning level again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFormPlanner::closeEvent(QCloseEvent* event)
{
    // Closing takes down everything the window showed, so it opens afresh. A job open in its
    // panel is discarded as "Abbrechen" does, so a new job is not left locked; when that fails
    // the window stays open with its panel.
    if (!NimmAllesHerunter(false)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Returns false only when a job open in the details cannot be closed and erzwingen is false. When
// forced, the panel is dropped regardless and the window is enabled again.
bool TFormPlanner::NimmAllesHerunter(bool erzwingen)
{
    if (detailsOffen() && !planerHandler([this] { SchliesseDetails(false); })) {
        if (!erzwingen)
            return false;
        Panel_Details->hide();
        FDetailsOffen = FDetailsNeu = false;
        FDetailsItem = -1;
        halteFenster(false);
    }
    // After the details, the text input, pick list, team administration and both drawers are
    // closed, and the current job and edit field are forgotten.
    TextEingabeAnzeigen(false);
    Button_auswahlAbbruchClick();
    if (Layout_Team->isVisible()) {
        // What was changed there reaches the server only once marked, as "Zurück" marks it.
        if (FBerPlanung == 3)
            planerHandler([this] { dm().Planung_TeamUndPersonalZumHochladenMarkieren(); });
        Layout_Team->hide();
    }
    KeinTeamGewaehlt();
    MultiView1->hideMaster();
    MultiView_AnzeigeTeams->hideMaster();
    DateEdit1->setEnabled(false);
    DateEdit1->hide();
    FPlanungAktuelleGUID.clear();
    FPlanungAktuellesEditierFeld.clear();
    // -1 means that no field is being edited.
    FPlanungAktuellesEditierFeldTyp = -1;
    return true;
}

void TFormPlanner::NachSitzungsende()
{
    // Forced, because the session is over whether or not the open job could be discarded.
    NimmAllesHerunter(true);
    // Nothing of the jobs shown for that user stays, not even in the hidden window; the next show
    // reads the next user's level and jobs.
    FModel = TPlannerModel();
    zeigeModell();
    // Level 0 and user 0 stay until the next show reads them, so DarfAendern refuses every change
    // meanwhile.
    FBerPlanung = 0;
    FUserLPE_ID = 0;
    hide();
}

void TFormPlanner::halteFenster(bool halten)
{
    // While a job is being edited, the drawers are closed and the tool bar, planner and drawers
    // are disabled, so nothing changes the view under the open job.
    if (halten) {
        MultiView1->hideMaster();
        MultiView_AnzeigeTeams->hideMaster();
    }
    for (QWidget* w : {ToolBar1, static_cast<QWidget*>(UIPackPlanner1), static_cast<QWidget*>(MultiView1),
                       static_cast<QWidget*>(MultiView_AnzeigeTeams)})
        w->setEnabled(!halten);
}

void TFormPlanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    platziereUeberlagerungen();
}

bool TFormPlanner::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the header opens the date picker at the first shown day, and the release is
    // consumed either way.
    if (watched == Planung_Label_OBEN && event->type() == QEvent::MouseButtonRelease) {
        // An open picker stays as it is.
        if (!DateEdit1->isPickerOpen()) {
            DateEdit1->setEnabled(true);
            DateEdit1->setDate(FPlanDatumEins.date());
            DateEdit1->show();
            DateEdit1->openPicker();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPlanner::ladeEinstellungen()
{
    Tdm& d = dm();
    // Set while loading so that the settings handlers neither write back the values being read nor
    // rebuild the planner for each one.
    FLaedtEinstellungen = true;
    // Defaults when nothing is stored: 5 days, hours 6 to 19, a 30-minute division 25 px high, and
    // half days shown in the horizontal view.
    NumberBox_Tage->setValue(d.InternalLeseINT(QStringLiteral("PlanungAnzahlTage"), 5));
    Switch_Teams->setChecked(d.InternalLeseBool(QStringLiteral("PlanungZeigeTeams"), false));
    NumberBox_StdVon->setValue(d.InternalLeseINT(QStringLiteral("PlanungStdVon"), 6));
    NumberBox_StdBis->setValue(d.InternalLeseINT(QStringLiteral("PlanungStdBis"), 19));
    // A stored division that is not among the offered ones finds no item, which leaves the box
    // with no selection.
    ComboBox_Teilung->setCurrentIndex(ComboBox_Teilung->findText(QString::number(d.InternalLeseINT(QStringLiteral("PlanungStdTeilung"), 30))));
    NumberBox_TeilungHoehe->setValue(d.InternalLeseINT(QStringLiteral("PlanungStdTeilungHoehe"), 25));
    Switch_AnsichtQuer->setChecked(d.InternalLeseBool(QStringLiteral("PlanungAnsichtQuer"), false));
    Switch_AnsichtQuerHalbeTage->setChecked(d.InternalLeseBool(QStringLiteral("PlanungAnsichtQuerHalbeTage"), true));
    FLaedtEinstellungen = false;
}

void TFormPlanner::FormShow()
{
    Tdm& d = dm();
    FOverSize = d.InternalLeseBool(QStringLiteral("OverSize"), false);
    FPlanDatumEins = Clock::today();
    // The horizontal view starts MaxAlterDerZeiten days back, 60 unless set. With the default it
    // runs from 60 days ago to a year ahead.
    FPlanQuerDatumEins = Clock::now().addDays(-d.InternalLeseINT(QStringLiteral("MaxAlterDerZeiten"), 60));
    // Settings come first because ZeigeAnsicht reads the view switch. The user's level is read
    // before AktualisierePlanner, which loads by level and user.
    ladeEinstellungen();
    ZeigeAnsicht(Switch_AnsichtQuer->isChecked());
    LeseBenutzer();
    AktualisierePlanner();
}

void TFormPlanner::LeseBenutzer()
{
    // Nobody logged in has no planning level at all.
    Tdm& d = dm();
    FUserLPE_ID = d.InternalLeseINT(QStringLiteral("User_LPE_ID"), 0);
    // Level 3 alone allows the team switch, the team button and the team administration.
    FBerPlanung = d.Angemeldet() ? d.GibBerechtigungInteger(QStringLiteral("BER_Planung"), FUserLPE_ID) : 0;
    const bool voll = FBerPlanung == 3;
    PlanungBtnTeamVerwaltung->setEnabled(voll);
    if (!voll)
        Switch_Teams->setChecked(false);
    Switch_Teams->setEnabled(voll);
    if (voll) {
        // At level 3 the loaders get user 0 instead of the user's own id.
        FUserLPE_ID = 0;
    } else {
        // Below level 3 the team display is cleared and stored as off, so a team setting stored
        // earlier is not used.
        planer().AktiveTeamsLoeschen();
        d.InternalSchreibeBool(QStringLiteral("PlanungZeigeTeams"), false);
        Switch_Teams->setChecked(false);
    }
    FormActivate();
}

bool TFormPlanner::DarfAendern(int abStufe) const
{
    // Checked again in each handler: a job is made or opened only for a user who is logged in, and
    // moved, resized or deleted only from planning level 2 on.
    return dm().Angemeldet() && FBerPlanung >= abStufe;
}

void TFormPlanner::FormActivate()
{
    btn_TeamAuswahlAnzeige->setVisible(FBerPlanung == 3);
}

void TFormPlanner::ZeigeAnsicht(bool quer)
{
    // The horizontal view shows its own settings, hides the day-stepping and open-jobs buttons,
    // and uses a fixed header text. The vertical view shows its settings and stepping buttons, and
    // AktualisierePlanner sets its header and open-jobs button.
    Layout9->setVisible(!quer);
    Layout8->setVisible(quer);
    for (QWidget* w : {static_cast<QWidget*>(btn_zurueckWoche), static_cast<QWidget*>(btn_zurueckEinzel),
                       static_cast<QWidget*>(btn_vorEinzel), static_cast<QWidget*>(btn_vorWoche)})
        w->setVisible(!quer);
    if (quer) {
        btn_zurueck_offen->hide();
        Planung_Label_OBEN->setText(QStringLiteral("Planung"));
    }
}

// Header of the vertical view. For 5 days starting on a Friday, the last day is the following
// Tuesday, so the week part reads KW n - KW n+1; within one week it reads only KW n.
QString TFormPlanner::KopfText(TDateTime erster, int tage)
{
    // tage - 1 because the first day counts: 5 days end 4 days after erster.
    const TDateTime letzter = erster.addDays(tage - 1);
    const int kw1 = erster.date().weekNumber(), kw2 = letzter.date().weekNumber();
    QString text = erster.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" bis ")
        + letzter.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  / KW ") + QString::number(kw1);
    if (kw1 != kw2)
        text += QStringLiteral(" - KW ") + QString::number(kw2);
    return text;
}

void TFormPlanner::SetzeZeichenStil(QColor& fill, bool& bold, TDateTime tag, TDateTime heute)
{
    const QDate d = tag.date();
    // Today wins over the weekend: a Saturday that is today is blue, not red. Other days keep the
    // style passed in.
    if (tag.dateOnly().toMSecs() == heute.dateOnly().toMSecs()) {
        fill = QColor(50, 142, 238);
        bold = true;
    } else if (d.dayOfWeek() == Qt::Saturday || d.dayOfWeek() == Qt::Sunday) {
        fill = QColor(203, 64, 64);
        bold = true;
    }
}

void TFormPlanner::AktualisierePlanner()
{
    // Both modules must exist before dm() and planer() are used.
    if (!Tdm::instance() || !TdmPlanner::instance())
        return;
    // The stored setting, not the switch, decides which view is built.
    if (dm().InternalLeseBool(QStringLiteral("PlanungAnsichtQuer"), false)) {
        AktualisierePlannerQuer();
        return;
    }
    btn_TeamAuswahlAnzeige->setVisible(FBerPlanung == 3);
    const int tage = NumberBox_Tage->value();
    Planung_Label_OBEN->setText(KopfText(FPlanDatumEins, tage));
    // The count of open past jobs is kept on the button as property tag and shown in its text, and
    // the button appears only when there are any.
    const int offen = planer().VergangenheitOffeneTermineAnzahl(FPlanDatumEins, FUserLPE_ID);
    btn_zurueck_offen->setProperty("tag", offen);
    btn_zurueck_offen->setText(QString::number(offen) + QStringLiteral(" offene"));
    btn_zurueck_offen->setVisible(offen > 0);

    int anzTeams = 0;
    const QString filter = planer().AktiveTeamsGibTeamAnzeige(anzTeams);
    // With teams on, each team gets a row per day. The no-team row is shown when no filter is set
    // (every team) or when the filter includes it.
    if (Switch_Teams->isChecked()) {
        FbOhneTeamAnzeigen = filter.isEmpty() || PlanningTeamFilter::contains(filter, OhneTeamGUID);
        FModel.Mode = TPlannerMode::pmMultiResDay;
    } else {
        FModel.Mode = TPlannerMode::pmMultiDay;
    }
    // Rows come first: LadeDaten fills the jobs into the same model, and zeigeModell names the
    // rows from its positions.
    planer().LadeResourcen(FModel, filter);

    // A division outside 1 to 60 minutes has no place on an hour's time line: the default.
    int teilung = dm().InternalLeseINT(QStringLiteral("PlanungStdTeilung"), 30);
    if (teilung < 1 || teilung > 60)
        teilung = 30;
    // k is the number of slots per hour. With 30 minutes k is 2, so hours 6 to 19 give slots 12 to
    // 37, the last being the half hour before 19:00.
    const int k = 60 / teilung;
    UIPackPlanner1->beginUpdate();
    UIPackPlanner1->setMode(viewMode(FModel.Mode));
    UIPackPlanner1->setHeaderHeight(30);
    UIPackPlanner1->setSideSize(60);
    UIPackPlanner1->setTimeLine(teilung, NumberBox_TeilungHoehe->value(), k * NumberBox_StdVon->value(),
                                k * NumberBox_StdBis->value() - 1);
    UIPackPlanner1->setDays(FPlanDatumEins, tage);
    // The range ends on the day after the last shown day: 5 days from day d load d up to d + 5.
    planer().LadeDaten(FPlanDatumEins, FPlanDatumEins.addDays(tage), FModel, FUserLPE_ID, FBerPlanung, filter, false);
    zeigeModell();
    UIPackPlanner1->endUpdate();
}

void TFormPlanner::AktualisierePlannerQuer()
{
    btn_TeamAuswahlAnzeige->setVisible(FBerPlanung == 3);
    int anzTeams = 0;
    const QString filter = planer().AktiveTeamsGibTeamAnzeige(anzTeams);
    // The switch picks half days or whole days per column; the team switch only sets the no-team
    // flag here.
    FModel.Mode = Switch_AnsichtQuerHalbeTage->isChecked() ? TPlannerMode::pmHalfDayPeriod : TPlannerMode::pmDayPeriod;
    if (Switch_Teams->isChecked())
        FbOhneTeamAnzeigen = filter.isEmpty() || PlanningTeamFilter::contains(filter, OhneTeamGUID);
    planer().LadeResourcen(FModel, filter);
    UIPackPlanner1->beginUpdate();
    UIPackPlanner1->setMode(viewMode(FModel.Mode));
    UIPackPlanner1->setHeaderHeight(150);
    UIPackPlanner1->setSideSize(40);
    UIPackPlanner1->setUnitSize(75);
    // The horizontal view runs from its own start to a year from now, regardless of the vertical
    // view's first day.
    const TDateTime bis = Clock::now().addDays(365);
    UIPackPlanner1->setPeriod(FPlanQuerDatumEins, bis);
    planer().LadeDaten(FPlanQuerDatumEins, bis, FModel, FUserLPE_ID, FBerPlanung, filter, false);
    zeigeModell();
    UIPackPlanner1->endUpdate();
}

void TFormPlanner::zeigeModell()
{
    // Without team rows the one row holds every job; its items keep their teams.
    const bool eineZeile = FModel.Mode != TPlannerMode::pmMultiDay && FModel.Mode != TPlannerMode::pmMultiResDay
        && !Switch_Teams->isChecked();
    QStringList namen;
    if (eineZeile)
        namen << QString();
    else
        for (const TPlannerPosition& p : FModel.Positions)
            namen << p.Text;
    // One unnamed row when there are no team rows; otherwise one row per position, in model order.
    UIPackPlanner1->setResources(namen);
    FTeamFarben.clear();
    // Colours are indexed like the positions, so beforeDrawPositionText looks a row up by its
    // index. The no-team row gets 0, which keeps the default fill.
    for (const TPlannerPosition& p : FModel.Positions)
        FTeamFarben.push_back(p.DBKey == OhneTeamGUID ? 0u : dm().Planung_TeamGibFarbe(p.DBKey));
    std::vector<PlannerViewItem> items;
    items.reserve(FModel.Items.size());
    for (const TPlannerItem& it : FModel.Items) {
        PlannerViewItem v;
        v.start = it.StartTime;
        v.end = it.EndTime;
        // In the single row every job goes to row 0, whatever its team.
        v.resource = eineZeile ? 0 : it.Resource;
        v.text = it.Text;
        v.hint = it.Hint;
        v.key = it.DBKey;
        v.tag = it.Tag;
        v.color = QColor::fromRgba(it.Color);
        v.fontColor = QColor::fromRgba(it.FontColor);
        v.movable = it.Movable;
        v.sizeable = it.Sizeable;
        v.deletable = it.Deletable;
        items.push_back(std::move(v));
    }
    UIPackPlanner1->setItems(std::move(items));
}

void TFormPlanner::NeuerEintragAnPosition(TDateTime von, int resource)
{
    // Making a job needs what DarfAendern's default level allows.
    if (!DarfAendern())
        return;
    // One hour by default, a whole day in the day-period view and 12 hours in the half-day view.
    // addDays takes days, so 1 hour is 1/24 day.
    double stunden = 1;
    if (FModel.Mode == TPlannerMode::pmDayPeriod)
        stunden = 24;
    else if (FModel.Mode == TPlannerMode::pmHalfDayPeriod)
        stunden = 12;
    const TDateTime bis = von.addDays(stunden / 24.0);
    QString guid;
    // No job made, no panel for it.
    if (!Gelungen(QStringLiteral("Der Eintrag konnte nicht angelegt werden"), [&] {
            guid = planer().Planung_NeuerEintrag(von, bis, dm().InternalLeseTXT(QStringLiteral("User_Kurz"), QString()));
            return !guid.isEmpty();
        }))
        return;
    // By default the job has no team; in a team view the clicked row's team is used, with its GUID
    // normalised.
    QString team = OhneTeamGUID;
    // The one row of the horizontal view without team rows is the first team shown (no team while
    // every team is shown), so the new job stays in the view that a team filter narrows.
    if (plannerModeZeigtTeams(FModel.Mode) && resource >= 0 && resource < int(FModel.Positions.size()))
        team = Guid::normalize(FModel.Positions[size_t(resource)].DBKey);
    // A level-2 user always files a new job under the user's own team, whatever row was clicked.
    if (FBerPlanung == 2)
        team = planer().PlanungGibTeamGUID(FUserLPE_ID);
    // A team that cannot be given leaves the job without one; it is made and opened all the same.
    Gelungen(EintragNichtGespeichert(), [&] { return dm().Planung_SpeichernTeam(guid, team); });
    // Reloaded before opening, so the new job can be among the items shown.
    AktualisierePlanner();
    OeffneEintrag(guid, true);
    if (!Panel_Details->isVisible()) {
        // Not among the jobs shown (a filter hides its team): edited all the same, so it is
        // stored and released, or discarded.
        TPlannerItem item;
        item.DBKey = guid;
        item.StartTime = von;
        item.EndTime = bis;
        item.Title = QStringLiteral("NEU");
        FDetailsItem = -1;
        FDetailsNeu = true;
        FDetailsEintrag = item;
        FPlanungAktuelleGUID = guid;
        // The details panel is filled from this item built here instead of one from the planner's
        // items.
        UIPackPlanner1ItemToCustomContentPanel(item);
    }
}

void TFormPlanner::UIPackPlanner1AfterMoveItem(int index, TDateTime von, TDateTime bis, int resource)
{
    // Ignored while the details are open and for an index that no longer fits the model.
    if (detailsOffen() || index < 0 || index >= int(FModel.Items.size()))
        return;
    if (!DarfAendern(2)) {
        AktualisierePlanner(); // the job back where it is stored
        return;
    }
    TPlannerItem item = FModel.Items[size_t(index)];
    // A job changes its team only when it is dropped on another team's row or column: in the
    // one-row view, and along its own row or column, it keeps its team, also one that this
    // device has no row of (which shows in the first row or column).
    const bool eineZeile = !Switch_Teams->isChecked() && FModel.Mode != TPlannerMode::pmMultiResDay;
    // A move along the job's own row saves only new times; only a different row in a team view
    // passes anderesTeam as true.
    const bool anderesTeam = !eineZeile && resource != item.Resource;
    if (anderesTeam)
        item.Resource = resource;
    const bool gespeichert = Gelungen(EintragNichtGespeichert(), [&] { return planer().SpeichereNeueZeiten(von, bis, item, FModel, anderesTeam); });
    // Rebuilt whether or not saving worked, so the control shows what is stored. A change is
    // reported only when it was saved.
    AktualisierePlanner();
    if (gespeichert)
        MeldePlanungsAenderung(false);
}

void TFormPlanner::UIPackPlanner1AfterSizeItem(int index, TDateTime von, TDateTime bis)
{
    if (detailsOffen() || index < 0 || index >= int(FModel.Items.size()))
        return;
    if (!DarfAendern(2)) {
        AktualisierePlanner();
        return;
    }
    // A new length never changes the team.
    const TPlannerItem item = FModel.Items[size_t(index)];
    const bool gespeichert = Gelungen(EintragNichtGespeichert(), [&] { return planer().SpeichereNeueZeiten(von, bis, item, FModel, false); });
    AktualisierePlanner();
    if (gespeichert)
        MeldePlanungsAenderung(false);
}

void TFormPlanner::UIPackPlanner1BeforeDeleteItem(int index)
{
    if (detailsOffen() || index < 0 || index >= int(FModel.Items.size()) || !FModel.Items[size_t(index)].Deletable
        || !DarfAendern(2))
        return;
    // Only the first Guid::TextLength characters of the item's key are passed to the delete.
    const QString key = FModel.Items[size_t(index)].DBKey.left(Guid::TextLength);
    // Nothing happens unless the user answers Yes, and No is the default.
    if (!DialogService::instance().askYesNo(QStringLiteral("Soll der Eintrag endgültig gelöscht werden?")))
        return;
    if (Gelungen(QStringLiteral("Der Eintrag konnte nicht gelöscht werden"), [&] { return planer().LoescheEintrag(key); }))
        MeldePlanungsAenderung(true);
    // After a Yes, the view is rebuilt whether the deletion worked or not.
    AktualisierePlanner();
}

void TFormPlanner::MeldePlanungsAenderung(bool geloescht)
{
    // A deletion also sets a stored flag before the restart request that follows every change.
    if (geloescht)
        dm().InternalSchreibeBool(QStringLiteral("PlanungsDatenGeloescht"), true);
    dm().UpdateRestart();
}
