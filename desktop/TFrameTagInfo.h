#pragma once
// The left panel of the main window: one day of one person. A date bar with day navigation and
// the list of the day's attendance, work-time and material / expenses / km records, with the
// starter rows that begin a new attendance or time entry. The list keeps no state of its own:
// every rebuild reads the local file again.

#include "DateTime.h"
#include "RecordKey.h"
#include "RowListView.h"
#include "ImageList.h"
#include "uikit/HandlerGuard.h"

#include <QWidget>
#include <cstdint>
#include <memory>

class DbQuery;

class QLabel;
class QPushButton;
class QTimer;
class Tdm;
class TAmpelStatusTag;
class TDayHost;
class TZerEditor;

class TFrameTagInfo : public QWidget {
    Q_OBJECT
public:
    // `speichern` is the window's store flag: while false nothing is rebuilt or stored.
    TFrameTagInfo(TDayHost& host, bool& speichern, QWidget* parent = nullptr);
    ~TFrameTagInfo() override;

    void setEditor(TZerEditor* editor) { FEditor = editor; }

    // Rebuilds the list for the working date and the current person; `enabled` becomes the
    // panel's enabled state, `force` rebuilds also while the panel is disabled (frozen).
    void ZeigeTagesUebersicht(bool enabled, bool force);
    // The same after a synchronisation's report, which may come on a day of a thousand rows: the
    // list is built in pieces of at most `ZeilenProStueck` records, one piece a turn of the event
    // loop, so the window keeps its frame; the list shown stays as it was until the new one is
    // complete and then takes its place at once; on a day that holds as many records each statement
    // that reads all of the day's rows is a piece of its own. A day of fewer records is built at
    // once, as ZeigeTagesUebersicht builds it. Any other rebuild, and a click
    // on the list, end the pieces.
    void ZeigeTagesUebersichtInStuecken(bool enabled, bool force);
    // Whether a build in pieces has yet to take the list's place.
    bool AufbauAusstehend() const { return FAufbau != nullptr; }
    // The pieces built so far by builds in pieces (the first, made inside the call, not counted).
    std::uint64_t GebauteStuecke() const { return FGebauteStuecke; }
    static constexpr int ZeilenProStueck = 50;
    void ZeigeDatum();
    void SetzeKalenderModus(bool kalenderModus);
    // Shows the panel frozen (half opacity, disabled) while an entry is locked, or live again.
    void SetzeGesperrt(bool gesperrt);

    void btn_TagMinusClick();
    void btn_TagPlusClick();
    void Label_TopDatumClick();
    // After the working date moved: the date and the day shown, the editors empty and disabled.
    void nachNavigation();
    void Image_KalenderAnzeigenClick();
    // true shows the month calendar of the working date; false closes it and frees the view.
    void SchliesseMonatskalender(bool show);
    void ListView_UebersichtItemClick(int row);
    void ListView_UebersichtUpdateObjects(int row);

    // The colours of the rows.
    static constexpr QRgb ZeitFarbe = 0xFF0000FF;
    static constexpr QRgb Rot = 0xFFFF0000;
    static constexpr QRgb Gruen = 0xFF008000;

    QLabel* Label_TopDatum = nullptr;
    QPushButton* btn_TagMinus = nullptr;
    QPushButton* btn_TagPlus = nullptr;
    QPushButton* Image_KalenderAnzeigen = nullptr;
    QWidget* Layout_Kalender = nullptr;   // the month calendar's place; shown by the calendar
    RowListView* ListView_Uebersicht = nullptr;
    QWidget* ToolBar_Pause_Barcode = nullptr;  // the bottom bar: pause and terminal lock
    QPushButton* Button_TerminalSperren = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One build of the list, whole or in pieces (defined with the rebuild).
    struct Aufbau;
    void baueOberflaeche();
    // Starts a build for the working date and the current person; nullptr when there is nothing
    // to build (store flag clear, or the panel frozen and no force).
    std::unique_ptr<Aufbau> BeginneAufbau(bool enabled, bool force);
    // Builds on until the list is complete (true) or, with `zeilen` above 0, that many records
    // are added (false).
    bool BaueWeiter(Aufbau& a, int zeilen);
    // The complete build takes the list's place.
    void UebernimmAufbau(Aufbau& a);
    // The next piece of the pending build, a turn of the event loop after the last: after every
    // timer that fell due while the last one ran.
    void PlaneNaechstesStueck(int ms);
    void NaechstesStueck();
    // Completes the pending build at once, for a handler that must act on the list as it will be.
    void SchliesseAufbauAb();
    void ZeigeKopfPraesenz(Aufbau& a);
    void ZeigeZeilePraesenz(Aufbau& a);
    void ZeigeZeileArbeitszeit(Aufbau& a);
    bool ZeigeKopfMaterial(Aufbau& a);
    void ZeigeZeileMaterial(Aufbau& a);
    // The person's entries of the day of those kinds, in order of their start.
    std::unique_ptr<DbQuery> OeffneZER(TDateTime tag, const QString& typen) const;
    // A new entry row with its object text and description; the caller adds times or quantity.
    RowItem& NeueZERZeile(Aufbau& a, const DbQuery& q);
    RowItem& NeueZeile(Aufbau& a);
    void NeueKopfzeile(Aufbau& a, const QString& text);
    void FuegeNeueZeileHinzu(Aufbau& a, const QString& typ, const QString& text);
    void SetzeStatus(RowItem& it, int code, int effektiv);
    bool NeueZERZeileErlaubt(TDateTime tag, TDateTime sperre, bool nurAnsicht) const;
    // The "ZPZNEU" row's click: a running attendance record, shown in the row's place once the
    // click rebuilds the list.
    void NeuePraesenzzeit();
    // Says why a starter row made no record.
    static void MeldeNeuFehlgeschlagen();
    // Makes the persons of the opened record's team group (an attendance record's with `praesenz`)
    // the active team, none without a group; a failure is said.
    void TeamAktiveLPEAusEintrag(const RecordKey& Satz, bool praesenz);
    Tdm* dm() const;

    TDayHost& FHost;
    bool& FSpeichern;
    ReentryGuard FKlickGuard;          // the overview's click, while it runs
    void UebersichtKlick(int row);
    // The row of the rebuilt list that shows what the clicked row showed: the same record (also
    // after the download gave it its server id), or for a starter row the one of its kind; -1
    // when there is none any more.
    int FindeZeileWieder(const RowItem& geklickt) const;
    std::uint64_t FNeuaufbauten = 0;   // rebuilds of the list so far
    std::unique_ptr<Aufbau> FAufbau;   // the build in pieces not yet shown
    std::uint64_t FGebauteStuecke = 0;
    QTimer* FStueckTimer = nullptr;    // its next piece waits in the event loop
    TZerEditor* FEditor = nullptr;
    ImageList FAmpelBilder;
};

// " ( 7,5 Std. )" for hours above 0, empty otherwise.
QString TagesSummeText(double stunden);
// A number in its shortest decimal form with the German separator ("7,5", "2").
QString KurzeZahl(double wert);
