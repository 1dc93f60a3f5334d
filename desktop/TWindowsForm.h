#pragma once
// The client's main window: four areas (info with the day overview, attendance editor, time-entry
// editor, user data and settings), the tool bars, the terminal lock screen and the time spinner.
//
// Laid out in sections; the login area, terminal mode, synchronisation control, update check,
// barcode input, pick lists, calendar, day overview and the editors each get their own section
// and their own file desktop/TWindowsForm<Family>.cpp.

#include "DateTime.h"
#include "RecordKey.h"
#include "platform/os/ExeVersion.h"
#include "GlobalTypes.h"
#include "TListViewData.h"
#include "sync/SyncTypes.h"
#include "uikit/HandlerGuard.h"
#include "uikit/MadeOnFirstUse.h"
#include "uikit/SelectionOverlay.h"

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class DateEdit;
class RowItem;
class RowListView;
class Drawer;
class Tdm;
class TDayHost;
class TFrameTagInfo;
class TZerEditor;
class QIcon;
class TBarcodeStringScan;
class TBarcodeDaten;
class TZeitAuswahl;
class DateEdit;
class TimeEdit;

class TWindowsForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TWindowsForm(QWidget* parent = nullptr);
    ~TWindowsForm() override;

    // ==== section: life cycle and areas ====

    void FormCreate();
    void FormShow();
    void FormResize();
    // Runs the closing sequence; the window then closes and frees itself.
    void FormClose();
    void StelleZustandWiederHer();
    // 0 info, 1 attendance editor, 2 time-entry editor, 3 user data and settings.
    void ZeigeBereich(int bereich, bool enabled);
    int AktuellerBereich() const { return FAktuellerBereich; }
    // Shows a text in the caption for a while; a newer text is not cut short by an older reset.
    void TaskZeigeTextInAppTitel(const QString& text, int dauerMilliSekunden);
    void Button_PlannerClick();
    // Keeps the window within the available area of its screen (smaller and moved back onto it
    // when an area or the user would take it past the edge); full screen and maximised windows
    // are the window system's.
    void HalteImBildschirm();

    // " V 1.52.0": the release of the running program file (its version record), as the label
    // shows it and the synchronisation sends it.
    static QString VersionText();
    // What the top bar says while the synchronisation waits for free space.
    static QString SpeicherVollSyncText()
    {
        return QStringLiteral("Der Speicherplatz ist voll: die Synchronisation wartet auf freien Speicherplatz.");
    }

    // Window state shared with the business module's login state (Tdm holds the working date).
    bool bAngemeldet = false;         // the stored login checked out
    bool bSpeichern = false;          // while false, editor change handlers store nothing
    // The attendance record in its editor; the time entry's ids are those of ZerEditor.
    int FEditZPZ_ID = 0, FEditZPZ_MobileID = 0;
    int FEditZPZ_LPE = 0;
    TDateTime FEditZPZ_ERFDAT;
    // The attendance record in the editor, as every store addresses it.
    RecordKey EintragZPZ() const { return RecordKey(FEditZPZ_ID, FEditZPZ_MobileID, FEditZPZ_LPE, FEditZPZ_ERFDAT); }
    int FScanLetztesObjekt_ID = -1;
    int FScanLetztesObjekt_Typ = 4;   // 4 = none
    double FScanMenge = 1;
    int FEingabeObjektTyp = 4;
    bool bBarcodeScanAktiv = false;
    bool bKalenderModus = true;       // calendar mode of the day view
    QPointer<QWidget> FFormPlanner;   // the one planner window, made on first use
    // Present while a barcode burst is being collected (and for a moment after it).
    std::unique_ptr<TBarcodeStringScan> FBarcodeScanner;

    // ==== section: settings area ====

    void Switch_VordergrundClick();
    void Switch_VollbildClick();
    void Switch_TerminalClick();
    void Switch_KalenderansichtSwitch();
    void Switch_bildverkleinernSwitch();
    void Switch_AuswahlSortNrSwitch();
    void Switch_AuswahlSortDESCSwitch();
    void Edit_AuswahlAnzahlChange();
    void Edit_TerminalTimeoutChange();

    // ==== section: login, start link and stored logins ====

    // Reads the stored login and checks it against the local login tables; the logged-in flag.
    bool LeseLoginDatenUndRechte();
    void VerarbeiteStartLink(const QString& link);
    // The tenant id of the stored login, for a stored login without one.
    int GibMandantIDvonUserdaten();
    // The test-data button is offered while no other tenant has logged in on this device.
    bool IstTestdatenLogin(const QString& firmaPinKennwort);
    // The three key fields; a key of 0 (none) leaves its field empty.
    void ZeigeSchluessel(int c1, int c2, int c3);
    void ZeigeGespeicherteSchluessel(int pin, const QString& userKurz);
    // The element of a start link that begins with the field digit, without it; the last one wins.
    static QString GibLinkFeld(const QStringList& elemente, int ziffer);
    // The login button; the terminal login passes terminal = true, which skips the key test.
    void btn_EinloggenClick(bool terminal = false);
    // Ends the session with the reason: no thread, nobody logged in (no person, user or tenant to
    // book for), the login form. What the device stores stays as it is and goes up.
    void BeendeSitzung(const QString& grund);
    // Nobody is logged in any more (the steps every end of a session shares, BeendeSitzung's and a
    // failed login's); with mitMandant also no tenant.
    void VergissSitzung(bool mitMandant);
    // The window's part of every end of a session (it follows Tdm::SitzungEndet): nothing the
    // session opened stays open, shown or usable, and an entry locked in the editor is let go.
    void NachSitzungsende();
    // After a login of another user: the editors empty, the day overview and the planner of the
    // user logged in now.
    void ZeigeNeueSitzung();
    void btn_TestdatenClick();
    void Button_LoginDeleteClick();
    void Button_NeuLadenClick();
    // Opens the pick list of the stored logins; a pick fills the login fields.
    void Button_LoginAuswahlClick();
    // The six-letter tag a deciphered start link begins with ([StartLink] Tag).
    static QString StartLinkTag();
    // Why the session ended: a synchronisation found the logged-in user removed on the server.
    static QString UserEntferntText(const QString& userKurz);

    QLineEdit* Edit_FirmaPin = nullptr;
    QLineEdit* Edit_FirmaKennwort = nullptr;
    QLineEdit* Edit_userKurz = nullptr;
    QLineEdit* Edit_userKennwort = nullptr;
    QLineEdit* Edit_Crypto1 = nullptr;
    QLineEdit* Edit_Crypto2 = nullptr;
    QLineEdit* Edit_Crypto3 = nullptr;
    QLabel* label_Firmaname = nullptr;
    QLabel* Label_UserName = nullptr;
    QLabel* Label_Personal = nullptr;
    QPushButton* btn_Einloggen = nullptr;
    QPushButton* Button_LoginDelete = nullptr;
    QPushButton* Button_NeuLaden = nullptr;
    QPushButton* Button_LoginAuswahl = nullptr;

    // The stored login as the window last read it.
    struct LoginKopie {
        QString pin, firmaKennwort, userKurz, userKennwort, firmaName, userName;
        int lpeId = 0;
    } FLogin;

private:
    void BaueLoginBereich(QBoxLayout* layout);
public:

    // ==== section: terminal mode ====

    // Signs in the person whose personnel number (a badge's "%" prefix allowed) is in Edit_Terminal.
    void TerminalAnmelden();
    // Shows the lock screen, stops the idle timer and lets the synchronisation check run.
    void TerminalSperren();
    // Arms (with "TerminalAktiv" on) or stops the idle timer of "TerminalTimeOut" seconds.
    void TerminalTimerSchalten(bool an);
    void Timer_TerminalTimer();
    void Button_TerminalLoginClick();
    void Button_TerminalSperrenClick();
    bool TerminalGesperrt() const;
    bool TerminalTimerAktiv() const { return FTerminalTimerAktiv; }

    QLineEdit* Edit_Terminal = nullptr;
    QPushButton* Button_TerminalLogin = nullptr;

private:
    // The lock screen is made with the window, hidden; its sign-in controls when it first locks.
    void BaueTerminal(QWidget* central);
    QWidget* TerminalSperrbild();
    // The program's icon, read once: the window's (set after its first paint) and the lock screen's.
    static const QIcon& ProgrammSymbol();
    std::uint64_t FTerminalTimerGeneration = 0;
    bool FTerminalTimerAktiv = false;
    // Shown in terminal mode while nobody could sign in on the lock screen (no tenant yet): the
    // terminal locks once the first login has succeeded.
    bool FTerminalSperreAusstehend = false;
public:

    // ==== section: synchronisation control and analysis upload ====

    // The analysis upload's report (1 begin, 2 progress, 3 done); runs on the UI thread.
    void ZeigeUploadFortschritt(int Status, const QString& Text, std::int64_t Counter);
    // A failure that lasts for the program's life (libcurl missing): said once in a message, and
    // kept in the top bar, where each start of a check thread puts it back.
    void ZeigeKeineUebertragung(const QString& grund);
    static QString KeineUebertragungText(const QString& grund)
    {
        return QStringLiteral("Keine Synchronisation: ") + grund + QLatin1Char('.');
    }

    void ZeigeSyncSymbol(bool an);
    void BeendeCloudThread();
    void StarteUpdatePruefung(bool force = false);
    void StarteSynchronisation();
    // The status callback of every synchronisation thread; runs on the UI thread.
    void SyncEreignis(TSyncStatus Stauts, int Value);
    // Three clicks within 5 s on the version label offer the analysis upload.
    void LabelVersionClick();
    // True while an entry is open for editing (the terminal lock screen counts as not editing).
    bool BearbeitetEintrag() const;
    // The entry open in the editor waits for a synchronisation (a team step of it was refused
    // until the next one): check and sync threads go on as if nothing were being edited, until the
    // editor stores again or the session ends.
    void SynchronisationFortsetzen();
    bool FSyncTrotzOffenemEintrag = false;
    // Wires the version label's clicks; called once by FormCreate.
    void RichteSyncSteuerungEin();
    void TrenneRemoteDatenbank();
    int FAnalyseKlickSekunde = -100;  // second of the day of the first counted click
    int FAnalyseKlickAnzahl = 0;      // further clicks within 5 s of it
    QString FTopInfoVorSpeicherVoll;  // the top bar's text before it said that space is short
    bool FKeineUebertragungGesagt = false; // the message that libcurl is missing was shown

    // ==== section: update check ====

    void PruefeAufLiveUpdate();
    static void LeseVersionsInfo(const QString& file, TEXEVersionData& data);
    void Button_UpdateVerfuegbarClick();
    // The newest published version ("-" when there is none), then the button's decision on the UI thread.
    static QString LeseVeroeffentlichteVersion();
    void ZeigeUpdateButton(const QString& gefundeneVersion);
    QString FVersionsDatei;                   // the program file whose version counts; tests point it elsewhere
    static inline void (*FBeendeSofort)() = nullptr; // ends the process at once; tests replace it

    // ==== section: barcode input ====

    // Sees every keystroke meant for this window before the focused control does; true when the
    // keystroke was used up here. Does nothing while the text-input panel is shown.
    bool FormKeyDown(int Key, const QString& KeyChar, Qt::KeyboardModifiers Shift);
    // The window's key filter: FormKeyDown, and keeps a keystroke a burst took for later.
    bool FensterTaste(QWidget* ziel, int Key, const QString& KeyChar, Qt::KeyboardModifiers Shift);

    void WennBarcode(const QString& text);
    void WennKeinBarcode();
    // Books what one scanned code says.
    void BarcodeVerarbeiten(const QString& text);
    // Releases the collector 100 ms later.
    void BarcodeStringclassVernichten();

private:
    void RichteTastenEin();
    bool TerminalTaste(int Key, const QString& KeyChar);
    bool BarcodeTaste(int Key, const QString& KeyChar, Qt::KeyboardModifiers Shift);
    void HalteTaste(QWidget* ziel, int Key, const QString& KeyChar, Qt::KeyboardModifiers Shift);
    bool BeendeOffenePraesenzHeute(int person, TDateTime scanZeit);
    void BarcodeObjektMerken(const TBarcodeDaten& daten);
    std::int32_t BarcodeNeuerEintrag(TDateTime scanZeit);
    void BarcodeZeitBuchen(const QString& ka, TDateTime scanZeit, bool& oeffnen, bool& mengenArt);
    bool BarcodeArtikelBuchen(const QString& artikel, TDateTime scanZeit);
    // What a time of an attendance record that is not stored says (Gelungen adds the reason).
    static QString PraesenzzeitNichtGespeichert() { return QStringLiteral("Die Präsenzzeit konnte nicht gespeichert werden"); }
    // Runs stores of the attendance editor's record as one step; false, said with the reason, when
    // one did not happen: none of them stays, and the editor shows what the record holds.
    bool PraesenzzeitGespeichert(const std::function<bool()>& speichern);
    // The same without the editor: all of it or nothing, a failure said with its reason (also one
    // a store only noted, such as a running time entry that the leave could not close).
    bool PraesenzzeitGanzGespeichert(const std::function<bool()>& speichern);
    // Runs stores as one step, all of them or none: false when one answered false or noted an
    // error; then nothing of them stays, and the user reads `was`, ": " and the reason.
    bool GanzGespeichert(const QString& was, const std::function<bool()>& speichern);
    // Runs field stores of a scanned booking; false, said with the reason, when one of them failed.
    bool BarcodeEintragGespeichert(const std::function<void()>& speichern);
    // The entry a code booked is the editor's record: the editor shows it.
    void ZeigeGebuchtenEintrag();
    void OeffneGescanntenEintrag(bool mengenArt);
    // Keystrokes held while a burst is collected: they reach their field only if the burst turns
    // out to be typing, never when it was a code.
    struct GehalteneTaste {
        QPointer<QWidget> ziel;
        int key;
        QString text;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<GehalteneTaste> FGehalteneTasten;
    bool FTastenWiedergabe = false;
    // What the held keys of a burst allow: a code, typing (editing keys, shortcuts), or nothing
    // (a control character, which neither books nor types).
    enum class Burstart { Zeichen, Getippt, Undruckbar };
    Burstart GehalteneTastenArt() const;
    // True when the text is a code the parser recognises as such, not a typed word.
    bool IstBarcode(const QString& text) const;
public:

    // ==== section: selection lists and team selection ====

    QString TeamMitgliederText();
    // Stores the logged-in person in the active team when it is missing.
    void HalteAngemeldetenImTeam();

    // The pick list over the whole client area. `align` is kept for callers that place it
    // otherwise; every caller fills the client area.
    void OeffneAuswahl(TAuswahlTyp typ, Qt::Alignment align = {});
    void AktualisiereAuswahl(TAuswahlTyp typ, int limit, const QString& filter);
    // Shows the search bar and focuses its field, or hides it and clears the search text.
    void SchliesseAuswahl(bool showSearch);
    void ListView_AuswahlItemClick(int row);
    void ListView_AuswahlUpdateObjects(int row);
    void Button_auswahlAbbruchClick();
    void Button_showSearchClick();
    void btnEdit_AuswahlClearClick();
    void Edit_AuswahlSearchChangeTracking();
    // The time-entry editor the picks write into; picks for the editor do nothing without one.
    void SetzeAuswahlEditor(TZerEditor* editor);
    // Keeps the open pick list over the whole client area.
    void PasseAuswahlAn();

    // The team member drawer (opened from the team bar): who is in the active team.
    void MultiView_TeamAuswahlStartShowing();
    void MultiView_TeamAuswahlStartHiding();
    void ListView_TeamMitgliederItemClick(int row);
    void ListView_TeamMitgliederUpdateObjects(int row);
    void Button_TeamAlleEntfernenClick();
    // The show-for drawer (opened from the show-for bar): whose day is shown and recorded.
    void MultiView_TeamEinzelauswahlStartShowing();
    void ListView_TeamPersonalItemClick(int row);
    // The team bars and their drawers by the logged-in user's team rights.
    void ZeigeTeamLeisten();
    // The two drawers are made when first reached (BaueTeamDrawer, BaueEinzelDrawer), each with
    // its controls; made() asks without making them.
    MadeOnFirstUse<Drawer> MultiView_TeamAuswahl;
    MadeOnFirstUse<RowListView> ListView_TeamMitglieder;
    MadeOnFirstUse<QPushButton> Button_TeamAlleEntfernen;
    QPushButton* Button_TeamAuswahl = nullptr;          // in the team bar
    MadeOnFirstUse<Drawer> MultiView_TeamEinzelauswahl;
    MadeOnFirstUse<RowListView> ListView_TeamPersonal;
    QPushButton* Button_TeamUebersichtFuer = nullptr;   // in the show-for bar

    TAuswahlTyp FAuswahlTyp = awtNone;   // the kind of the list being shown
    TListViewData FAuswahlDaten;         // the rows as the business module filled them
    // The pick list is made when first reached (BaueAuswahl), all its controls at once.
    MadeOnFirstUse<SelectionOverlay> Layout_Auswahl;
    MadeOnFirstUse<QLabel> Label_AuswahlOben;
    MadeOnFirstUse<QPushButton> Button_auswahlAbbruch;
    MadeOnFirstUse<QPushButton> Button_showSearch;
    MadeOnFirstUse<QWidget> Layout_AuswahlSearch;
    MadeOnFirstUse<QLineEdit> Edit_AuswahlSearch;
    MadeOnFirstUse<QPushButton> btnEdit_AuswahlClear;
    MadeOnFirstUse<RowListView> ListView_Auswahl;

private:
    void BaueAuswahl();
    // Makes the pick list hidden over the client area, once.
    void MacheAuswahl();
    void AuswahlLogin(const RowItem& row);
    void AuswahlInEditor(TZerEditor& editor, const RowItem& row);
    QPointer<TZerEditor> FAuswahlEditor;
    ReentryGuard FAuswahlKlick;
    void BaueTeamAuswahl();
    void BaueTeamDrawer();
    void BaueEinzelDrawer();
    // What the team rights last allowed of each drawer, for one made after they were shown.
    bool FTeamAuswahlFrei = false;
    bool FTeamEinzelauswahlFrei = false;
    void FuelleTeamListe(RowListView& liste, bool mitAuswahl);
public:

    // ==== section: month calendar ====

    // Makes the calendar view when there is none, shows the month of `datum` with its hours.
    void ZeigeMonatskalender(TDateTime datum);
    // The view's click callback: another month, or a day of the shown month for the day overview.
    void ReagiereAufMonatskalenderKlick(TDateTime datum, int monat, bool innerhalb);
    // The day view's calendar mode: the calendar button in place of the day arrows.
    void SetzeKalenderModus(bool kalenderModus);
    void TabControl1Change(int index);

    // ==== section: photos of an entry ====

    // Fills lvBilder with the photos of an object of the current tenant, newest first.
    void ZeigeFotos(int typ, int id);
    void lvBilderItemClick(int row);
    // The editor's photo button: empties the large view, shows the photo area, fills the list.
    void Button3Click(int typ, int id);
    void Button4Click();
    QWidget* Layout_Info = nullptr;
    class QListWidget* lvBilder = nullptr;
    QLabel* Image_Fotos = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;

private:
    void BaueFotoBereich();
public:

    // ==== section: day overview ====

    // Rebuilds the day overview for the working date; `enabled` false shows it dimmed, `force`
    // rebuilds it also while it is frozen by a locked entry.
    void ZeigeTagesUebersicht(bool enabled, bool force);
    // The window's own steps after each rebuild: planner button, team bars, pause button.
    void NachTagesUebersicht();
    void ZeigeDatum();
    bool MitternachtsStempelung();

    // ==== section: time-entry editor ====

    void LeereEingabefelder();
    // When the person or the day changes: both editors show no record, as at a fresh start, and
    // are disabled, so nothing in them acts on a record of another person or day.
    void ZeigeKeineEintraege();
    void LadeZERInEingabe(const RecordKey& Satz);
    void SetzeBearbeitenButtons(bool enabled);
    // Both editors load their records again, storing nothing: after a step that changed them
    // behind the editors (a pause ends what they show), they show them as stored.
    void LadeEintraegeNeu();

    // ==== section: attendance editor ====

    // Area 1 shows one attendance record; every change stores at once (there is no save button).
    void LadeZPZInEingabe(const RecordKey& Satz);
    // Hours from the two time fields; stores them too unless nurAnzeigen.
    // The hours of the editor's times; unless only shown, stores times and finished state (false
    // when a store did not happen).
    bool BerechneZPZZeiten(const RecordKey& Satz, bool nurAnzeigen);
    // Locks or unlocks the record; unlocking asks for an immediate synchronisation.
    void SperreZPZ(const RecordKey& Satz, bool sperren);
    // The pause button's caption and the enabled parts of the window follow the pause state.
    void ZeigePauseStatus();
    void cbStopZPZClick();
    void Button_LoeschenZPZClick();
    void Button_PauseClick();
    void Button_PausePainting() {}

    // Set by "Benutzerdaten", cleared by each pause start: while a pause runs the right-hand
    // panel is usable only when it is set.
    bool FPauseFreigabe = false;

    // The attendance editor (area 1) is made when first reached, all its controls at once
    // (MachePraesenzzeit): reaching any of them makes it; made() asks without making it.
    MadeOnFirstUse<QLabel> Label26;
    MadeOnFirstUse<QLabel> labelZPZ_Std100;
    MadeOnFirstUse<QCheckBox> cbStopZPZ;
    MadeOnFirstUse<QPushButton> Button_LoeschenZPZ;
    QWidget* ToolBar_Pause_Barcode = nullptr;
    QPushButton* Button_Pause = nullptr;
    QWidget* Panel2 = nullptr;   // the right-hand panel with the four areas

private:
    // Makes the attendance editor in its place between the info area and the time-entry editor,
    // once; its fields empty and disabled, as a session's end leaves them.
    void MachePraesenzzeit();
    void LeerePraesenzzeitFelder();
    // The pause tool bar under the day overview.
    void BauePauseLeiste(QBoxLayout* links);
    // Repaints the pause button and the date bar now and, from a pool task, ten more times.
    void PauseButtonNeuZeichnen();
    // An end before the start is refused with a message; the fields show the stored times again
    // and a running record gets its stop box back.
    bool ZPZEndeVorBeginnAbgelehnt();
    ReentryGuard FPauseKlick;
public:

    // ==== section: input panels ====

    // The time spinner of both editors, over the client area.
    TZeitAuswahl* ZeitAuswahl = nullptr;
    // The attendance editor's time fields; they open the spinner when entered.
    MadeOnFirstUse<TimeEdit> TimeEditZPZ_Von;
    MadeOnFirstUse<TimeEdit> TimeEditZPZ_Bis;
    // The attendance's store rules after the spinner's OK.
    void TimeEditZPZ_VonClosePicker();
    void TimeEditZPZ_BisClosePicker();
    // Keeps the open spinner in the middle of the client area.
    void PasseZeitPanelAn();
    // The attendance date: opened from its label for a person who may change dates; a date the
    // date rules refuse is answered with a message and changes nothing.
    MadeOnFirstUse<DateEdit> DateEdit2;
    void Label_DatumEingabePZClick();
    void DateEdit2ClosePicker();
    // Moves the attendance record in its editor to the date (the attendance editor's store).
    void ZPZ_DatumUebernehmen(TDateTime datum);
    // "Benutzerdaten": the user data and settings (ignored during a barcode burst).
    void Button1Click();
    void Button7Click();
    QPushButton* Button7 = nullptr;

    // ==== section: planner ====

    // Makes the planner window with this window as owner; nullptr while there is none to make.
    QWidget* ErzeugePlaner();
    // Rebuilds the planner window when it exists (after a login, on SyncPlanung), for the user
    // logged in now: with that user's planning level and person filter.
    void AktualisierePlaner();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void baueOberflaeche();
    TZerEditor* MacheZerEditor();
    Tdm* dm() const;

    int FAktuellerBereich = -1;
    bool FErstesZeigen = true;
    bool FSymbolGesetzt = false;
    bool FSchliessenLaeuft = false;
    bool FSchliessenFertig = false;
    // The logged-in user's row was on the device when the session began: a synchronisation that
    // removes it ends the session even when it was the tenant's last user there.
    bool FSitzungsUserAufGeraet = false;
    // The user's data are blamed only when the server could judge them; otherwise the message
    // names the server's failure.
    void ZeigeAnmeldungAbgelehnt(const QString& text);
    int FNetzWartet = 0;               // inside the wait of a remote call (the network wait hook)
    bool FSchliessenNachNetz = false;  // closed during such a wait: further calls are given up

public:
    // Controls, named as the rest of the window refers to them (also their object names).
    QWidget* ToolBar_info = nullptr;
    QLabel* Label_TopInfo = nullptr;
    QLabel* Image_Synch = nullptr;
    QLabel* Label_SyncFortschritt = nullptr;
    QPushButton* Button_UpdateVerfuegbar = nullptr;
    QLabel* LabelInfoServerupdate = nullptr;
    QWidget* Layout_TeamUebersichtFuer = nullptr;
    QWidget* Layout_Allgemein = nullptr;
    MadeOnFirstUse<QTabWidget> TabControl1;
    QWidget* TabItem1 = nullptr;           // its tabs, once it is made
    QWidget* TabItem2 = nullptr;
    MadeOnFirstUse<QWidget> Layout_Praesenzzeit;
    MadeOnFirstUse<QLabel> Label_DatumEingabePZ;
    QWidget* Layout_Erfassung = nullptr;     // the time-entry editor (ZerEditor) once it is made
    QLabel* Label_DatumEingabe = nullptr;    // the editor's, once it is made
    QLabel* Label_AnzahlDatum = nullptr;
    MadeOnFirstUse<QPushButton> Button_Fertig; // the editor's: reaching it makes the editor
    QWidget* Layout_User = nullptr;
    QPushButton* btn_Testdaten = nullptr;
    QCheckBox* Switch_Vordergrund = nullptr;
    QCheckBox* Switch_Vollbild = nullptr;
    QCheckBox* Switch_Terminal = nullptr;
    QLineEdit* Edit_TerminalTimeout = nullptr;
    QCheckBox* Switch_Kalenderansicht = nullptr;
    QCheckBox* Switch_bildverkleinern = nullptr;
    QCheckBox* Switch_AuswahlSortNr = nullptr;
    QCheckBox* Switch_AuswahlSortDESC = nullptr;
    QLineEdit* Edit_AuswahlAnzahl = nullptr;
    QWidget* Layout_TeamZER = nullptr;
    QLabel* Label_TeamMitglieder = nullptr;
    QWidget* Layout_Terminal = nullptr;
    QWidget* TerminalKeyboard = nullptr;
    QWidget* Zeit_Panel = nullptr;
    QWidget* ToolBar_unten = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* LabelVersion = nullptr;
    QPushButton* Button_Planner = nullptr;
    TFrameTagInfo* FrameTagInfo = nullptr;   // the day overview, the window's left panel
    // Area 2: a start without a login keeps it hidden, so it is made on first use.
    MadeOnFirstUse<TZerEditor> ZerEditor;

private:
    std::unique_ptr<TDayHost> FDayHost;
};
