#pragma once
// The team planner window "Kalender / Planung": the planned jobs of the tenant's teams by day
// and team, vertically (days, or days by team columns) or horizontally (teams as rows over a
// period). Planners create, move, resize, complete and delete jobs and edit their details; at
// planning level 3 they also administer the teams. Reads and writes only through TdmPlanner and
// the business module's planning operations.
//
// Members are grouped as the window is: tool bar and navigation, side panel and team drawer
// (TFormPlanner.cpp), the editing panel, text entry and selection overlay
// (TFormPlannerDetails.cpp), the team administration (TFormPlannerTeams.cpp).

#include "TPlannerModel.h"
#include "store/GlobalTypes.h"
#include "store/PlanningTypes.h"

#include "platform/core/DateTime.h"
#include "uikit/HandlerGuard.h"
#include "uikit/SelectionOverlay.h"

#include <QWidget>

class ColorBox;
class ColorPanel;
class DateEdit;
class Drawer;
class PlannerView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class RowListView;
class Switch;
class Tdm;
class TdmPlanner;
class TimeEdit;

class TFormPlanner : public QWidget {
    Q_OBJECT
public:
    explicit TFormPlanner(QWidget* owner = nullptr);
    ~TFormPlanner() override;

    // ==== the window, tool bar and navigation ====
    void FormCreate();
    void FormShow();
    void FormActivate();
    Q_INVOKABLE void AktualisierePlanner();
    // The logged-in user's planning level and person filter, and the controls that follow them
    // (on every show, and from the main window after a login or the end of a session).
    void LeseBenutzer();
    void AktualisierePlannerQuer();
    void ZeigeAnsicht(bool quer);
    void NeuerEintragAnPosition(TDateTime von, int resource);
    void MeldePlanungsAenderung(bool geloescht);
    // Takes down everything the window shows over its jobs: the job's panel (discarded as
    // "Abbrechen" does), its text entry and selection overlay, the team administration (its
    // changes marked for upload as "Zurück" marks them), the drawers and the date picker; the job
    // and team chosen are forgotten. False when the job's panel could not be discarded: it then
    // stays, unless erzwingen takes it down all the same.
    bool NimmAllesHerunter(bool erzwingen);
    // The session the window acted for has ended (Tdm::SitzungEndet): everything taken down,
    // nothing of its jobs and rights kept, the window closed. It opens afresh for the next user.
    void NachSitzungsende();
    // Header colours of a day: today blue, Saturday and Sunday red.
    static void SetzeZeichenStil(QColor& fill, bool& bold, TDateTime tag, TDateTime heute);
    // The header text of the vertical view for its first day and number of days.
    static QString KopfText(TDateTime erster, int tage);

    void UIPackPlanner1AfterMoveItem(int index, TDateTime von, TDateTime bis, int resource);
    void UIPackPlanner1AfterSizeItem(int index, TDateTime von, TDateTime bis);
    void UIPackPlanner1BeforeDeleteItem(int index);

    // The planner's contents as the data module loaded them, and their display.
    const TPlannerModel& Model() const { return FModel; }

    TDateTime FPlanDatumEins;
    TDateTime FPlanQuerDatumEins;
    int FBerPlanung = 0;
    int FUserLPE_ID = 0;
    bool FbOhneTeamAnzeigen = false;

    // ==== editing panel, text entry and selection overlay ====
    // Opens the editing panel of the job with that key (as a double click on it would).
    void OeffneEintrag(const QString& dbKey, bool neu);
    void UIPackPlanner1ItemToCustomContentPanel(const TPlannerItem& item);
    // False, said with the reason, when the job's values could not be stored (the panel stays).
    bool UIPackPlanner1CustomContentPanelToItem();
    void SchliesseDetails(bool uebernehmen);
    void PlannerSwitchErledigtSwitch(bool on);
    void PlanungDetailsListViewItemClick(int row);
    void ZeigeEingabeFuerFeld(TTextEditTyp typ, const QString& wert, const QString& caption);
    void TextEingabeAnzeigen(bool an);
    void BtnText_OKClick();
    void btnText_AbbrechenClick();
    void ZeigeAuswahl(TAuswahlTyp typ);
    void AuswahlDatenAktualisieren(TAuswahlTyp typ, int Top, const QString& filter);
    void ZeigeAuswahlVerzoegert(TAuswahlTyp typ);
    void ListView_AuswahlItemClick(int row);
    void Edit_AuswahlSearchChangeTracking();
    void Button_showSearchClick();
    void Button_auswahlAbbruchClick();
    static QWidget* FindeKomponente(QWidget* container, const QString& name);

    QString FPlanungAktuelleGUID;
    QString FPlanungAktuellesEditierFeld;
    int FPlanungAktuellesEditierFeldTyp = -1;
    QString FTeamAktuelleGUID;
    TAuswahlTyp FAuswahlTyp = awtNone;

    // ==== team administration ====
    void PlanungBtnTeamVerwaltungClick();
    void TeamListviewItemClick(int row);
    // No team chosen: the team's buttons disabled, the colour picker hidden, the leader label as
    // at the start.
    void KeinTeamGewaehlt();
    // What a store of the planner that did not happen says (Gelungen adds the reason).
    static QString EintragNichtGespeichert() { return QStringLiteral("Der Eintrag konnte nicht gespeichert werden"); }
    static QString TeamNichtGespeichert() { return QStringLiteral("Das Team konnte nicht gespeichert werden"); }
    void TeamButtonNeuClick();
    void TeamButton_LeaderAuswahlClick();
    void TeamColorBoxClick();
    void Button_TeamLoeschenClick();
    void TeamBtnSchliessenClick();

    // Controls, named as the layout names them (also their object names).
    QWidget* ToolBar1 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Planung_Label_OBEN = nullptr;
    DateEdit* DateEdit1 = nullptr;
    QPushButton* btn_zurueckWoche = nullptr;
    QPushButton* btn_zurueckEinzel = nullptr;
    QPushButton* btn_vorEinzel = nullptr;
    QPushButton* btn_vorWoche = nullptr;
    QPushButton* ButtonRefresh = nullptr;
    QPushButton* btn_TeamAuswahlAnzeige = nullptr;
    QPushButton* btn_zurueck_offen = nullptr;
    PlannerView* UIPackPlanner1 = nullptr;

    Drawer* MultiView1 = nullptr;
    QPushButton* PlanungBtnTeamVerwaltung = nullptr;
    Switch* Switch_Teams = nullptr;
    Switch* Switch_AnsichtQuer = nullptr;
    Switch* Switch_AnsichtQuerHalbeTage = nullptr;
    QWidget* Layout8 = nullptr;
    QWidget* Layout9 = nullptr;
    QSpinBox* NumberBox_Tage = nullptr;
    QSpinBox* NumberBox_StdVon = nullptr;
    QSpinBox* NumberBox_StdBis = nullptr;
    QComboBox* ComboBox_Teilung = nullptr;
    QSpinBox* NumberBox_TeilungHoehe = nullptr;

    Drawer* MultiView_AnzeigeTeams = nullptr;
    RowListView* ListView_AktiveTeams = nullptr;
    QPushButton* Button2 = nullptr;

    QWidget* Panel_Details = nullptr;
    RowListView* PlanungDetailsListView = nullptr;
    DateEdit* DateEdit_von = nullptr;
    TimeEdit* TimeEdit_von = nullptr;
    DateEdit* DateEdit_bis = nullptr;
    TimeEdit* TimeEdit_bis = nullptr;
    QLineEdit* Edit_Betreff = nullptr;
    Switch* PlannerSwitchErledigt = nullptr;
    QPushButton* Button_DetailsOK = nullptr;
    QPushButton* Button_DetailsAbbrechen = nullptr;

    QWidget* pnlTextEingabe = nullptr;
    QLabel* Label_FeldName = nullptr;
    QPushButton* BtnText_OK = nullptr;
    QPushButton* btnText_Abbrechen = nullptr;
    QLineEdit* Edit_Eingabe = nullptr;
    QPlainTextEdit* Memo_Eingabe = nullptr;
    DateEdit* DateEdit_Eingabe = nullptr;

    SelectionOverlay* Layout_Auswahl = nullptr;
    QLabel* Label_AuswahlOben = nullptr;
    QPushButton* Button_auswahlAbbruch = nullptr;
    QPushButton* Button_showSearch = nullptr;
    QWidget* Layout_Search = nullptr;
    QLineEdit* Edit_AuswahlSearch = nullptr;
    QPushButton* btnEdit_AuswahlClear = nullptr;
    RowListView* ListView_Auswahl = nullptr;

    QWidget* Layout_Team = nullptr;
    QLabel* TeamLabeloben = nullptr;
    QPushButton* TeamBtnSchliessen = nullptr;
    RowListView* TeamListview = nullptr;
    QPushButton* TeamButtonNeu = nullptr;
    QLabel* TeamLabelLeader = nullptr;
    QPushButton* TeamButton_LeaderAuswahl = nullptr;
    ColorBox* TeamColorBox = nullptr;
    ColorPanel* TeamColorPanel = nullptr;
    QPushButton* Button_TeamLoeschen = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Tdm& dm() const;
    TdmPlanner& planer() const;
    void baueOberflaeche();
    void baueSeitenleiste();
    void baueDetails();
    void baueTextEingabe();
    void baueAuswahl();
    void baueTeamVerwaltung();
    void ladeEinstellungen();
    void zeigeModell();
    void platziereUeberlagerungen();
    void fuelleDetailListe();
    void fuelleTeamListe();
    void ladeAktiveTeams();
    int obererRand() const;
    // While a job's editing panel is open the rest of the window does not act on jobs: the
    // planner, the tool bar and the drawers are disabled until the panel closes.
    void halteFenster(bool halten);
    // The job of the editing panel, or none.
    bool detailsOffen() const { return FDetailsOffen; }
    // Whether the jobs may be changed: only for a user who is logged in, of that planning level or above.
    bool DarfAendern(int abStufe = 0) const;
    // The planner is rebuilt once after the current handler, however many changes ask for it.
    bool FLaedtEinstellungen = false;
    bool FDetailsNeu = false;
    bool FDetailsOffen = false;
    // The done switch of a new job: stored with the job when its panel is confirmed, so a job that
    // is then cancelled was never marked for upload.
    bool FDetailsErledigt = false;
    bool FOverSize = false;
    // The team colour of each position, read when the planner is rebuilt (painting reads no file).
    std::vector<std::uint32_t> FTeamFarben;
    // A pick processes events before it acts: a second click meanwhile does nothing.
    ReentryGuard FAuswahlKlick;
    int FDetailsItem = -1;
    TPlannerItem FDetailsEintrag;
    TPlannerModel FModel;
};
