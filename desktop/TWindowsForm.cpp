#include "TWindowsForm.h"
#include "FailureText.h"
#include "StartLinkArgument.h"

#include "ZerStatements.h"
#include "uikit/HandlerGuard.h"

#include "TBarcodeStringScan.h"

#include "Clock.h"
#include "Scheduler.h"
#include "platform/net/CurlLibrary.h"
#include "Tdm.h"
#include "TFrameTagInfo.h"
#include "TWindowDayHost.h"
#include "ClickFilter.h"
#include "DateEdit.h"
#include "TimeEdit.h"
#include "TimePickerPanel.h"
#include "TZerEditor.h"
#include "uikit/ColumnScrollArea.h"
#include "uikit/FocusOrder.h"
#include "TextInputPanel.h"
#include "TZeitAuswahl.h"
#include "uikit/WidgetNames.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TWindowsForm::TWindowsForm(QWidget* parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("WindowsForm"));
    setWindowTitle(QStringLiteral("Moravel"));
    // The window's icon comes right after its first paint (event), which does not need it.
    // While a remote call of this thread waits for the network (login, start-up, the legacy key
    // service, the update check), the window goes on painting and can be closed; clicks and keys
    // wait until the call has returned, so no handler runs inside another.
    HttpClient::setWaitHook([this] {
        ++FNetzWartet;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        --FNetzWartet;
        return !FSchliessenNachNetz;
    });
    // Without libcurl nothing is synchronised or uploaded: the window says so (the loader finds
    // out on whichever thread first needs a transfer).
    QPointer<TWindowsForm> self(this);
    CurlLibrary::setFailureHandler([self](const QString& grund) {
        Scheduler::instance().queueToUi([self, grund] {
            if (self)
                self->ZeigeKeineUebertragung(grund);
        });
    });
    FDayHost = std::make_unique<TWindowDayHost>(*this);
    baueOberflaeche();
    BaueAuswahl();
    BaueTeamAuswahl();
    // Every end of a session, from here or from elsewhere, takes down what the window showed for it.
    if (Tdm* d = dm())
        connect(d, &Tdm::SitzungEndet, this, &TWindowsForm::NachSitzungsende);
    FormCreate();
}

TWindowsForm::~TWindowsForm()
{
    HttpClient::setWaitHook(nullptr);
    CurlLibrary::setFailureHandler(nullptr);
}

Tdm* TWindowsForm::dm() const
{
    return Tdm::instance();
}

void TWindowsForm::baueOberflaeche()
{
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);

    ToolBar_info = named(new QWidget(central), "ToolBar_info");
    auto* top = new QHBoxLayout(ToolBar_info);
    Label_TopInfo = named(new QLabel(ToolBar_info), "Label_TopInfo");
    Image_Synch = named(new QLabel(ToolBar_info), "Image_Synch");
    Image_Synch->setText(QStringLiteral("\u21bb"));
    Label_SyncFortschritt = named(new QLabel(ToolBar_info), "Label_SyncFortschritt");
    Button_UpdateVerfuegbar = named(new QPushButton(QStringLiteral("Update verfügbar..."), ToolBar_info), "Button_UpdateVerfuegbar");
    Button_UpdateVerfuegbar->hide();
    connect(Button_UpdateVerfuegbar, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_UpdateVerfuegbarClick));
    top->addWidget(Label_TopInfo, 1);
    top->addWidget(Label_SyncFortschritt);
    top->addWidget(Image_Synch);
    top->addWidget(Button_UpdateVerfuegbar);
    v->addWidget(ToolBar_info);

    LabelInfoServerupdate = named(new QLabel(QStringLiteral(
        "Hinweis: Es ist ein Softwareupdate für den Moravel-Server verfügbar. Ihr Systemadministrator sollte dies installieren. -  Sie können trotzdem wie gewohnt die Zeiten erfassen."), central), "LabelInfoServerupdate");
    LabelInfoServerupdate->setWordWrap(true);
    v->addWidget(LabelInfoServerupdate);

    // The day overview on the left, under its show-for bar; the four areas on the right.
    // The areas scroll inside their column, so the tallest of them (user data and settings) never
    // makes the window taller than the screen.
    auto* body = new QHBoxLayout();
    auto* links = new QVBoxLayout();
    // The column is as wide as its widest area needs; the day overview takes the rest.
    auto* bereicheRollen = named(new ColumnScrollArea(central), "Bereiche");
    Panel2 = named(new QWidget(), "Panel2");
    auto* bereiche = new QVBoxLayout(Panel2);
    // Each area is made where it stays: moving a built area (or the column) to another parent
    // would resolve the fonts, palettes and styles of every control in it again.
    bereicheRollen->setColumnWidget(Panel2);
    bereiche->setContentsMargins(0, 0, 0, 0);
    body->addLayout(links, 1);
    body->addWidget(bereicheRollen, 1);
    v->addLayout(body, 1);
    Layout_TeamUebersichtFuer = named(new QWidget(central), "Layout_TeamUebersichtFuer");
    new QHBoxLayout(Layout_TeamUebersichtFuer);
    links->addWidget(Layout_TeamUebersichtFuer);
    FrameTagInfo = new TFrameTagInfo(*FDayHost, bSpeichern, central);
    links->addWidget(FrameTagInfo, 1);
    // Made before the areas, as the focus order has them: the left column, the spinner over it,
    // then the areas of the right column.
    BauePauseLeiste(links);
    ZeitAuswahl = new TZeitAuswahl(central);

    // Area 0: info and the calendar; its tabs are made when first reached (no start shows them).
    Layout_Allgemein = named(new QWidget(Panel2), "Layout_Allgemein");
    new QVBoxLayout(Layout_Allgemein);
    TabControl1.setMaker([this] {
        auto* tabs = named(new QTabWidget(Layout_Allgemein), "TabControl1");
        TabItem1 = named(new QWidget(tabs), "TabItem1");
        TabItem2 = named(new QWidget(tabs), "TabItem2");
        new QVBoxLayout(TabItem1);
        new QVBoxLayout(TabItem2);
        tabs->addTab(TabItem1, QStringLiteral("Tag"));
        tabs->addTab(TabItem2, QStringLiteral("Kalender"));
        Layout_Allgemein->layout()->addWidget(tabs);
        FocusOrder::placeWithContainer(Layout_Allgemein);
        connect(tabs, &QTabWidget::currentChanged, this, handlerSlot(this, &TWindowsForm::TabControl1Change));
        return tabs;
    });
    bereiche->addWidget(Layout_Allgemein, 1);

    // Area 1: attendance editor, made on first use (MachePraesenzzeit) in its place here:
    // reaching any of its controls makes it whole.
    const auto praesenzzeitMachen = [this] { MachePraesenzzeit(); };
    Layout_Praesenzzeit.setMadeWith(praesenzzeitMachen);
    Label_DatumEingabePZ.setMadeWith(praesenzzeitMachen);
    DateEdit2.setMadeWith(praesenzzeitMachen);
    TimeEditZPZ_Von.setMadeWith(praesenzzeitMachen);
    TimeEditZPZ_Bis.setMadeWith(praesenzzeitMachen);
    Label26.setMadeWith(praesenzzeitMachen);
    labelZPZ_Std100.setMadeWith(praesenzzeitMachen);
    cbStopZPZ.setMadeWith(praesenzzeitMachen);
    Button_LoeschenZPZ.setMadeWith(praesenzzeitMachen);

    // Area 2: time-entry editor, made on first use (MacheZerEditor) in its place here.
    Zeit_Panel = ZeitAuswahl->Zeit_Panel;
    connect(ZeitAuswahl, &TZeitAuswahl::geoeffnet, this, &TWindowsForm::PasseZeitPanelAn);
    ZerEditor.setMaker([this] { return MacheZerEditor(); });
    Button_Fertig.setMaker([this] { return ZerEditor->Button_Fertig; });

    // Area 3: user data and settings.
    Layout_User = named(new QWidget(Panel2), "Layout_User");
    auto* usr = new QVBoxLayout(Layout_User);
    btn_Testdaten = named(new QPushButton(QStringLiteral("Testdaten"), Layout_User), "btn_Testdaten");
    BaueLoginBereich(usr);
    Switch_Vordergrund = named(new QCheckBox(QStringLiteral("Immer im Vordergrund"), Layout_User), "Switch_Vordergrund");
    Switch_Vollbild = named(new QCheckBox(QStringLiteral("Vollbild"), Layout_User), "Switch_Vollbild");
    Switch_Terminal = named(new QCheckBox(QStringLiteral("Terminal"), Layout_User), "Switch_Terminal");
    // These three are read when the window is made and shown: a click changes nothing at once.
    Switch_Vordergrund->setToolTip(QStringLiteral("Wirkt ab dem nächsten Programmstart."));
    Switch_Vollbild->setToolTip(QStringLiteral("Wirkt ab dem nächsten Programmstart."));
    Switch_Terminal->setToolTip(QStringLiteral("Der Terminalmodus beginnt beim nächsten Programmstart."));
    Edit_TerminalTimeout = named(new QLineEdit(Layout_User), "Edit_TerminalTimeout");
    Switch_Kalenderansicht = named(new QCheckBox(QStringLiteral("Kalenderansicht"), Layout_User), "Switch_Kalenderansicht");
    Switch_bildverkleinern = named(new QCheckBox(QStringLiteral("Bilder auf 1024 px verkl."), Layout_User), "Switch_bildverkleinern");
    Switch_AuswahlSortNr = named(new QCheckBox(QStringLiteral("Auswahl nach Nummer sortieren"), Layout_User), "Switch_AuswahlSortNr");
    Switch_AuswahlSortDESC = named(new QCheckBox(QStringLiteral("Auswahl absteigend sortieren"), Layout_User), "Switch_AuswahlSortDESC");
    Edit_AuswahlAnzahl = named(new QLineEdit(Layout_User), "Edit_AuswahlAnzahl");
    auto* labelTimeout = new QLabel(QStringLiteral("Terminal sperren nach (Sekunden):"), Layout_User);
    auto* labelAnzahl = new QLabel(QStringLiteral("Einträge in Auswahllisten:"), Layout_User);
    labelTimeout->setBuddy(Edit_TerminalTimeout);
    labelAnzahl->setBuddy(Edit_AuswahlAnzahl);
    for (QWidget* w : std::initializer_list<QWidget*>{btn_Testdaten, Switch_Vordergrund, Switch_Vollbild, Switch_Terminal,
                                                      labelTimeout, Edit_TerminalTimeout, Switch_Kalenderansicht,
                                                      Switch_bildverkleinern, Switch_AuswahlSortNr, Switch_AuswahlSortDESC,
                                                      labelAnzahl, Edit_AuswahlAnzahl})
        usr->addWidget(w);
    usr->addStretch(1);
    bereiche->addWidget(Layout_User, 1);

    Layout_TeamZER = named(new QWidget(Panel2), "Layout_TeamZER");
    auto* team = new QHBoxLayout(Layout_TeamZER);
    Label_TeamMitglieder = named(new QLabel(Layout_TeamZER), "Label_TeamMitglieder");
    team->addWidget(Label_TeamMitglieder);
    bereiche->addWidget(Layout_TeamZER);

    ToolBar_unten = named(new QWidget(central), "ToolBar_unten");
    auto* bottom = new QHBoxLayout(ToolBar_unten);
    Button1 = named(new QPushButton(QStringLiteral("Benutzerdaten"), ToolBar_unten), "Button1");
    LabelVersion = named(new QLabel(ToolBar_unten), "LabelVersion");
    Button_Planner = named(new QPushButton(QStringLiteral("Planung"), ToolBar_unten), "Button_Planner");
    Button_Planner->hide();
    bottom->addWidget(Button1);
    // Rebuilds the local file; kept for service and offered by nothing.
    Button7 = named(new QPushButton(QStringLiteral("DB neu"), ToolBar_unten), "Button7");
    Button7->hide();
    bottom->addWidget(Button7);
    connect(Button7, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button7Click));
    bottom->addStretch(1);
    bottom->addWidget(LabelVersion);
    bottom->addWidget(Button_Planner);
    v->addWidget(ToolBar_unten);

    // Over everything else, so it is built last.
    BaueTerminal(central);

    setCentralWidget(central);
    resize(900, 720);
    HalteImBildschirm();

    connect(Switch_Vordergrund, &QCheckBox::clicked, this, handlerSlot(this, &TWindowsForm::Switch_VordergrundClick));
    connect(Switch_Vollbild, &QCheckBox::clicked, this, handlerSlot(this, &TWindowsForm::Switch_VollbildClick));
    connect(Switch_Terminal, &QCheckBox::clicked, this, handlerSlot(this, &TWindowsForm::Switch_TerminalClick));
    connect(Switch_Kalenderansicht, &QCheckBox::clicked, this, handlerSlot(this, &TWindowsForm::Switch_KalenderansichtSwitch));
    connect(Switch_bildverkleinern, &QCheckBox::clicked, this, handlerSlot(this, &TWindowsForm::Switch_bildverkleinernSwitch));
    connect(Switch_AuswahlSortNr, &QCheckBox::clicked, this, handlerSlot(this, &TWindowsForm::Switch_AuswahlSortNrSwitch));
    connect(Switch_AuswahlSortDESC, &QCheckBox::clicked, this, handlerSlot(this, &TWindowsForm::Switch_AuswahlSortDESCSwitch));
    // Stored when the edit is committed, never while a value is being loaded into it.
    connect(Edit_AuswahlAnzahl, &QLineEdit::editingFinished, this, handlerSlot(this, &TWindowsForm::Edit_AuswahlAnzahlChange));
    connect(Edit_TerminalTimeout, &QLineEdit::editingFinished, this, handlerSlot(this, &TWindowsForm::Edit_TerminalTimeoutChange));
    connect(Button1, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button1Click));
    connect(Button_Planner, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_PlannerClick));
}

TZerEditor* TWindowsForm::MacheZerEditor()
{
    auto* editor = new TZerEditor(*FDayHost, bSpeichern, *FrameTagInfo, Panel2, ZeitAuswahl);
    editor->hide();
    // Between the attendance editor and the user data, where the areas stand in the column and
    // in the focus order.
    if (auto* bereiche = qobject_cast<QBoxLayout*>(Panel2->layout()))
        bereiche->insertWidget(bereiche->indexOf(Layout_User), editor, 1);
    FocusOrder::placeAfter(editor, Layout_Praesenzzeit.made() ? Layout_Praesenzzeit.made() : Layout_Allgemein);
    FrameTagInfo->setEditor(editor);
    SetzeAuswahlEditor(editor);
    editor->Layout_TeamZER = Layout_TeamZER;
    Layout_Erfassung = editor;
    Label_DatumEingabe = editor->Label_DatumEingabe;
    Label_AnzahlDatum = editor->Label_AnzahlDatum;
    // As the window's creation leaves it: no entry, its fields empty.
    editor->SetzeNeuenEintrag(0);
    editor->LeereEingabefelder();
    return editor;
}

// ---- life cycle ----

void TWindowsForm::FormCreate()
{
    Tdm* d = dm();
    RichteSyncSteuerungEin();
    RichteTastenEin();
    FEditZPZ_ID = FEditZPZ_MobileID = 0;
    LeereEingabefelder();
    Label_SyncFortschritt->hide();
    Image_Synch->hide();
    Zeit_Panel->hide();

    LabelVersion->setText(VersionText());

    if (d && d->InternalLeseBool(QStringLiteral("User_Anmeldung_OK"), false) && d->InternalLeseINT(QStringLiteral("Mandant_ID"), 0) == 0)
        d->InternalSchreibeINT(QStringLiteral("Mandant_ID"), GibMandantIDvonUserdaten());
    if (d && d->InternalLeseINT(QStringLiteral("BilderVerkleinern"), -1) < 0)
        d->InternalSchreibeINT(QStringLiteral("BilderVerkleinern"), 1);

    // The tabs, made on first use, start on their first.
    if (QTabWidget* tabs = TabControl1.made())
        tabs->setCurrentWidget(TabItem1);

    StelleZustandWiederHer();

    // The start link is handled once the window is there: the check of its stored login may ask
    // the server, and the window paints and can be closed (or the program ended) meanwhile.
    const QString startLink = StartLinkArgument::nimm();
    if (!startLink.trimmed().isEmpty())
        QTimer::singleShot(0, this, [this, startLink] {
            if (!FSchliessenLaeuft)
                VerarbeiteStartLink(startLink);
        });

    PruefeAufLiveUpdate();

    const int serverVersion = d ? d->InternalLeseINT(QStringLiteral("ServerVersion"), 0) : 0;
    LabelInfoServerupdate->setVisible(serverVersion > 0 && serverVersion < 21);
    Button1->setText(QStringLiteral("Benutzerdaten"));

    if (d) {
        // Written only when they differ: on an unchanged file the start then writes nothing before
        // its window is painted (the two writes took longer than the whole schema run).
        if (d->InternalLeseINT(QStringLiteral("ScanLetztesObjekt_Typ"), 0) != 4)
            d->InternalSchreibeINT(QStringLiteral("ScanLetztesObjekt_Typ"), 4);
        if (d->InternalLeseINT(QStringLiteral("ScanLetztesObjekt_ID"), 0) != -1)
            d->InternalSchreibeINT(QStringLiteral("ScanLetztesObjekt_ID"), -1);
    }
    FScanLetztesObjekt_ID = -1;
    FScanLetztesObjekt_Typ = 4;
    FScanMenge = 1;
    FEingabeObjektTyp = 4;

    const bool vordergrund = d && d->InternalLeseBool(QStringLiteral("ImmerVordergrund"), false);
    setWindowFlag(Qt::WindowStaysOnTopHint, vordergrund);
    Switch_Vordergrund->setChecked(vordergrund);

    Layout_TeamZER->hide();
    Layout_TeamUebersichtFuer->hide();

    const bool vollbild = d && d->InternalLeseBool(QStringLiteral("ImmerVollbild"), false);
    if (vollbild)
        setWindowState(windowState() | Qt::WindowFullScreen);
    else
        setWindowState(windowState() & ~Qt::WindowFullScreen);
    Switch_Vollbild->setChecked(vollbild);

    bBarcodeScanAktiv = d && d->InternalLeseBool(QStringLiteral("BarcodeScanAktiv"), false);

    bKalenderModus = !d || d->InternalLeseBool(QStringLiteral("Kalenderansicht"), true);
    Switch_Kalenderansicht->setChecked(bKalenderModus);
    SetzeKalenderModus(bKalenderModus);

    Switch_AuswahlSortNr->setChecked(d && d->InternalLeseBool(QStringLiteral("AuswahlSortNr"), false));
    Switch_AuswahlSortDESC->setChecked(d && d->InternalLeseBool(QStringLiteral("AuswahlSortDESC"), false));
    Edit_AuswahlAnzahl->setText(QString::number(d ? d->InternalLeseINT(QStringLiteral("AuswahlAnzahl"), 200) : 200));
}

void TWindowsForm::StelleZustandWiederHer()
{
    Tdm* d = dm();
    bSpeichern = false;

    const QString bisher = d ? d->InternalLeseTXT(QStringLiteral("Firma_Pin_Kennwort_bisher"), QString()) : QString();
    btn_Testdaten->setVisible(bisher.isEmpty() || IstTestdatenLogin(bisher));

    bAngemeldet = LeseLoginDatenUndRechte();
    if (!bAngemeldet) {
        ZeigeBereich(3, true);
        return;
    }
    bSpeichern = true;

    const int aktuelleZER = d ? d->InternalLeseINT(QStringLiteral("aktuelleZER"), 0) : 0;
    bool geladen = false;
    bool fremd = false;
    RecordKey offen(aktuelleZER);
    if (aktuelleZER != 0 && d) {
        try {
            // The setting keeps the MobileID only, which other persons' rows may share: the entry
            // is the one this device locked for editing (the logged-in person's first, then a
            // record made here).
            auto q = d->GetQueryInstance();
            q->setSql(QStringLiteral("select ZER_ID, MobileID, ZER_LPE, ZER_ERFDAT, ZER_Datum from Z_ERFASSUNG where MobileID = :MobileID"
                                     " and gesperrt = 1 and Mandant_ID = ")
                      + QString::number(d->FMandantID)
                      + QStringLiteral(" order by ZER_LPE = :LPE desc, ZER_ID = MobileID desc limit 1"));
            q->paramByName(QStringLiteral("MobileID")).setAsInteger(aktuelleZER);
            q->paramByName(QStringLiteral("LPE")).setAsInteger(d->AngemeldeteLPE);
            q->open();
            if (!q->eof()) {
                offen = ZerStatements::schluesselAusZeile(*q, ZerStatements::Zeiten);
                // It reopens only for the person it belongs to.
                geladen = offen.person == d->AngemeldeteLPE;
                fremd = !geladen;
                if (geladen)
                    d->Arbeitsdatum = q->fieldByName(QStringLiteral("ZER_Datum")).asDateTime();
            }
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Start: der zuletzt bearbeitete Eintrag wurde nicht gelesen und nicht wieder geöffnet"));
        }
    }
    if (fremd) {
        // Left open by another person's session that ended without letting it go: let go now as
        // the editor lets go of an entry, rather than staying locked for hours.
        ZerEditor->SetzeEintrag(offen);
        ZerEditor->ZeigeKeinenEintrag();
    }
    if (geladen) {
        ZeigeDatum();
        ZeigeTagesUebersicht(false, true);
        bSpeichern = false;
        LadeZERInEingabe(offen);
        ZeigeBereich(2, true);
        // The entry is still locked for editing: it reopens as it was left, its fields open and
        // its save offered, the overview frozen beside it.
        ZerEditor->ZeigeGesperrt();
        bSpeichern = true;
    } else {
        if (d)
            d->Arbeitsdatum = Clock::now();
        ZeigeDatum();
        ZeigeTagesUebersicht(true, true);
        ZeigeBereich(2, false);
    }

    if (MitternachtsStempelung())
        ZeigeTagesUebersicht(true, true);

    StarteUpdatePruefung(false);
}

void TWindowsForm::FormShow()
{
    Tdm* d = dm();
    if (d)
        d->Arbeitsdatum = Clock::now();
    ZeigeDatum();
    if (d && d->InternalLeseBool(QStringLiteral("TerminalAktiv"), false)) {
        TerminalSperren();
        // Without a login nobody can sign in on the lock screen yet: it comes with the first
        // login (a start link's or the login form's), as after every other start.
        FTerminalSperreAusstehend = !TerminalGesperrt();
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
            const QRect g = s->geometry();
            setGeometry(10, 10, g.width() - 20, g.height() - 60);
        }
        Switch_Terminal->setChecked(true);
    } else {
        Switch_Terminal->setChecked(false);
    }
}

void TWindowsForm::FormResize()
{
    QPointer<TWindowsForm> self(this);
    Scheduler::instance().later(1, [self] {
        if (!self)
            return;
        Tdm* d = Tdm::instance();
        const bool team = d && d->FBER_Teamerfassung;
        self->Layout_TeamUebersichtFuer->setVisible(team);
        self->Layout_TeamZER->setVisible(team && !(d && d->FBER_TeamLight));
    });
}

void TWindowsForm::FormClose()
{
    if (FSchliessenLaeuft)
        return;
    FSchliessenLaeuft = true;
    ZeigeSyncSymbol(false);
    BeendeCloudThread();
    QCoreApplication::processEvents();
    TrenneRemoteDatenbank();
    QCoreApplication::processEvents();
    if (Tdm* d = dm()) {
        if (QObject* kalender = d->FKalenderAnsicht) {
            d->FKalenderAnsicht = nullptr;
            delete kalender;
        }
    }
    QThread::msleep(500);
    FSchliessenFertig = true;
}

const QIcon& TWindowsForm::ProgrammSymbol()
{
    // Read as the PNG it is, by Qt's own reader: left to find the reader, Qt loads every image
    // plugin first to ask it, and the program would wait for that.
    static const QIcon symbol = [] {
        QImageReader bild(QStringLiteral(":/icons/moravel.png"), "png");
        bild.setAutoDetectImageFormat(false);
        return QIcon(QPixmap::fromImage(bild.read()));
    }();
    return symbol;
}

bool TWindowsForm::event(QEvent* e)
{
    const bool ergebnis = QMainWindow::event(e);
    if (e->type() == QEvent::Paint && !FSymbolGesetzt) {
        FSymbolGesetzt = true;
        QTimer::singleShot(0, this, [this] { setWindowIcon(ProgrammSymbol()); });
    }
    return ergebnis;
}

void TWindowsForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    HalteImBildschirm();
    if (FErstesZeigen) {
        FErstesZeigen = false;
        FormShow();
    }
}

void TWindowsForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    HalteImBildschirm();
    PasseAuswahlAn();
    PasseZeitPanelAn();
    if (TZerEditor* editor = ZerEditor.made(); editor && editor->pnlTextEingabe && editor->pnlTextEingabe->isVisible())
        editor->SchliesseTextEingabe(true);
    if (Layout_Info && centralWidget())
        Layout_Info->setGeometry(centralWidget()->rect());
    FormResize();
}

void TWindowsForm::closeEvent(QCloseEvent* e)
{
    // Closed while a remote call waits: the call is given up, and the window closes once the
    // handler that made it has returned (closing here would free the window under its feet).
    if (FNetzWartet > 0) {
        FSchliessenNachNetz = true;
        TrenneRemoteDatenbank();
        e->ignore();
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    FormClose();
    if (FSchliessenFertig)
        e->accept();
    else
        e->ignore();
}

void TWindowsForm::ZeigeBereich(int bereich, bool enabled)
{
    Tdm* d = dm();
    const int lpe = d ? d->AktuelleLPE : 0;
    const bool teamErfassung = d && d->FBER_Teamerfassung;
    const bool teamLight = d && d->FBER_TeamLight;
    FAktuellerBereich = bereich;
    switch (bereich) {
    case 0:
        TabControl1.get();
        Layout_Allgemein->setVisible(true);
        Layout_Allgemein->setEnabled(enabled);
        Layout_User->hide();
        if (Layout_Erfassung)
            Layout_Erfassung->hide();
        if (QWidget* pz = Layout_Praesenzzeit.made())
            pz->hide();
        Layout_TeamZER->hide();
        break;
    case 1: {
        Layout_Praesenzzeit->setVisible(true);
        Layout_Praesenzzeit->setEnabled(enabled);
        Layout_Allgemein->hide();
        Layout_User->hide();
        if (Layout_Erfassung) {
            Layout_Erfassung->hide();
            Layout_Erfassung->setEnabled(false);
        }
        Label_DatumEingabePZ->setText(d ? d->GibDatumAlsStringFuerEingabefeld(d->Arbeitsdatum, QString()) : QString());
        const bool startStop = d && d->GibBerechtigungInteger(QStringLiteral("BER_ZPZ_startstop"), lpe) != 0;
        TimeEditZPZ_Von->setEnabled(!startStop);
        TimeEditZPZ_Bis->setEnabled(!startStop);
        Layout_TeamZER->setVisible(teamErfassung && d->FBER_TeamPraesenzzeit && !teamLight);
        break;
    }
    case 2: {
        ZerEditor.get();
        Layout_Erfassung->setVisible(true);
        Layout_Erfassung->setEnabled(enabled);
        Layout_Allgemein->hide();
        Layout_User->hide();
        if (QWidget* pz = Layout_Praesenzzeit.made()) {
            pz->hide();
            pz->setEnabled(false);
        }
        ZerEditor->BereichZeigen(enabled);
        Layout_TeamZER->setVisible(teamErfassung && !teamLight);
        break;
    }
    case 3:
        Layout_User->setVisible(true);
        Layout_User->setEnabled(enabled);
        Layout_Allgemein->hide();
        if (Layout_Erfassung)
            Layout_Erfassung->hide();
        if (QWidget* pz = Layout_Praesenzzeit.made())
            pz->hide();
        Layout_TeamZER->hide();
        Switch_bildverkleinern->setChecked(d && d->InternalLeseINT(QStringLiteral("BilderVerkleinern"), 0) == 1);
        Switch_Kalenderansicht->setChecked(!d || d->InternalLeseBool(QStringLiteral("Kalenderansicht"), true));
        Edit_TerminalTimeout->setText(QString::number(d ? d->InternalLeseINT(QStringLiteral("TerminalTimeOut"), 10) : 10));
        Edit_TerminalTimeout->setEnabled(Switch_Terminal->isChecked());
        break;
    default:
        break;
    }
    if (bereich == 1 || bereich == 2) {
        Layout_TeamZER->setEnabled(Layout_TeamZER->isVisibleTo(this));
        if (Layout_TeamZER->isVisibleTo(this))
            Label_TeamMitglieder->setText(TeamMitgliederText());
    }
    HalteImBildschirm();
}

void TWindowsForm::TaskZeigeTextInAppTitel(const QString& text, int dauerMilliSekunden)
{
    const QString titel = QStringLiteral("Moravel ( ") + text + QStringLiteral(" )");
    QPointer<TWindowsForm> self(this);
    Scheduler::instance().queueToUi([self, titel] {
        if (self)
            self->setWindowTitle(titel);
    });
    Scheduler::instance().timerOnUi(dauerMilliSekunden, [self, titel] {
        if (self && self->windowTitle() == titel)
            self->setWindowTitle(QStringLiteral("Moravel"));
    });
}

void TWindowsForm::Button_PlannerClick()
{
    // The planner acts for the user logged in; nobody's planner opens.
    if (FBarcodeScanner || !bAngemeldet)
        return;
    if (!FFormPlanner)
        FFormPlanner = ErzeugePlaner();
    if (!FFormPlanner)
        return;
    // Open already, perhaps behind this window or minimised: brought to the front.
    FFormPlanner->setWindowState(FFormPlanner->windowState() & ~Qt::WindowMinimized);
    FFormPlanner->show();
    FFormPlanner->raise();
    FFormPlanner->activateWindow();
}

// ---- settings area ----

void TWindowsForm::Switch_VordergrundClick()
{
    if (Tdm* d = dm())
        d->InternalSchreibeBool(QStringLiteral("ImmerVordergrund"), Switch_Vordergrund->isChecked());
}

void TWindowsForm::Switch_VollbildClick()
{
    if (Tdm* d = dm())
        d->InternalSchreibeBool(QStringLiteral("ImmerVollbild"), Switch_Vollbild->isChecked());
}

void TWindowsForm::Switch_TerminalClick()
{
    if (Tdm* d = dm())
        d->InternalSchreibeBool(QStringLiteral("TerminalAktiv"), Switch_Terminal->isChecked());
    Edit_TerminalTimeout->setEnabled(Switch_Terminal->isChecked());
}

void TWindowsForm::Switch_KalenderansichtSwitch()
{
    if (Tdm* d = dm())
        d->InternalSchreibeBool(QStringLiteral("Kalenderansicht"), Switch_Kalenderansicht->isChecked());
    bKalenderModus = Switch_Kalenderansicht->isChecked();
    SetzeKalenderModus(bKalenderModus);
}

void TWindowsForm::Switch_bildverkleinernSwitch()
{
    if (Tdm* d = dm())
        d->InternalSchreibeINT(QStringLiteral("BilderVerkleinern"), Switch_bildverkleinern->isChecked() ? 1 : 0);
}

void TWindowsForm::Switch_AuswahlSortNrSwitch()
{
    if (Tdm* d = dm())
        d->InternalSchreibeBool(QStringLiteral("AuswahlSortNr"), Switch_AuswahlSortNr->isChecked());
}

void TWindowsForm::Switch_AuswahlSortDESCSwitch()
{
    if (Tdm* d = dm())
        d->InternalSchreibeBool(QStringLiteral("AuswahlSortDESC"), Switch_AuswahlSortDESC->isChecked());
}

void TWindowsForm::Edit_AuswahlAnzahlChange()
{
    bool ok = false;
    const int n = Edit_AuswahlAnzahl->text().trimmed().toInt(&ok);
    if (Tdm* d = dm())
        d->InternalSchreibeINT(QStringLiteral("AuswahlAnzahl"), ok ? n : 200);
}

void TWindowsForm::Edit_TerminalTimeoutChange()
{
    bool ok = false;
    const int n = Edit_TerminalTimeout->text().trimmed().toInt(&ok);
    if (Tdm* d = dm())
        d->InternalSchreibeINT(QStringLiteral("TerminalTimeOut"), ok ? n : 10);
}
