#pragma once
// The time-entry editor: one row of Z_Erfassung (work time, material, expenses or km) is loaded,
// its hours computed from its times (or its end from its hours), stopped, saved, continued or
// deleted. Every store locks the entry first and stops the synchronisation thread; only save and
// delete unlock it, and while it is locked the day overview stays frozen.

#include "DateTime.h"
#include "GlobalTypes.h"

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Tdm;
class TDayHost;
class TFrameTagInfo;
class TimeEdit;
class TimePickerPanel;

class TZerEditor : public QWidget {
    Q_OBJECT
public:
    TZerEditor(TDayHost& host, bool& speichern, TFrameTagInfo& uebersicht, QWidget* parent = nullptr);

    void LeereEingabefelder();
    void LadeZERInEingabe(std::int32_t MobileID);
    void BerechneZERZeiten(bool nurAnzeigen, bool ausTotal);
    void SperreEintrag(bool sperren);
    void SetzeBearbeitenButtons(bool enabled);
    void SetzeFertigText(const QString& text);
    // Area 2 shown read-only: no save button.
    void ZeigeNurAnsicht();
    // What showing area 2 does inside the editor: the date labels, the time fields and the
    // hours edit by the start/stop right, and the save button only when the area is enabled.
    void BereichZeigen(bool enabled);
    // After a move to another day the editor fields are disabled.
    void nachTageswechsel();

    void cbStopZERClick();
    void TimeEdit_bisClosePicker();
    void Button_FertigClick();
    void Button_FortsetzenClick();
    void Button_LoescheZERClick();
    void Button_LoescheVonBisClick();
    // "Foto aufnehmen": the photos of the entry's object.
    void Button3Click();

    // Editor state.
    int FEditZER_ID = 0;
    std::int32_t FEditZER_MobileID = 0;
    int FObjektTyp = 4;     // 0 order, 1 work order, 2 project, 3 address, 4 internal
    int FObjektID = 0;
    TAuswahlTyp FObjektAuswahl = awtNone;
    QString FKostenArt, FKostenStelle, FFaktura = QStringLiteral("V"), FBezeichnung, FZusatztext;
    bool FStopPending = false;
    // Whether the user may record internal work (the "Intern" type button is offered).
    bool FInternErlaubt = true;

    TimeEdit* TimeEdit_von = nullptr;
    TimeEdit* TimeEdit_bis = nullptr;
    QLabel* Label_Std100 = nullptr;
    QCheckBox* cbStopZER = nullptr;
    QLineEdit* Edit_ZeitTotal = nullptr;
    QPushButton* Button_EditZeitTotal = nullptr;
    QPushButton* Button_LoescheVonBis = nullptr;
    QWidget* Layout_7_Zeit = nullptr;
    QWidget* Layout_Erfassung_Zeit = nullptr;
    QWidget* Layout_Erfassung_Menge = nullptr;
    QWidget* Layout_6_Text = nullptr;
    QLineEdit* Edit_ART = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* Edit_KA = nullptr;
    QLabel* Label_KAVorne = nullptr;
    QLineEdit* Edit_KS = nullptr;
    QLabel* Label_Fakt = nullptr;
    QLineEdit* Edit_Bezeichnung = nullptr;
    QPlainTextEdit* Memo_Zusatztext = nullptr;
    QLineEdit* Edit_Anzahl = nullptr;
    QLabel* Label_Einheit = nullptr;
    QLabel* Label_Typ = nullptr;
    QLabel* Label_DatumEingabe = nullptr;
    QLabel* Label_AnzahlDatum = nullptr;
    QPushButton* Button_Fertig = nullptr;
    QPushButton* Button_LoescheZER = nullptr;
    QPushButton* Button_Fortsetzen = nullptr;
    TimePickerPanel* Zeit_Panel = nullptr;

private:
    void baueOberflaeche();
    void Speichern();
    int ZeitModus() const;
    bool IstArbeitszeit() const { return AktuellerTyp() >= 0 && AktuellerTyp() <= 3; }
    int AktuellerTyp() const;
    bool StartStopRecht() const;
    // Copies a saved entry to every member of the active team; false while there are no active
    // members. Team recording is not kept on this device yet, so there never are.
    bool TeamKopieFuerAlleSpeichern();
    // Removes the team copies of the entry before it is saved as a single entry (team recording).
    void TeamEintraegeEntfernen();
    // Starts the person's attendance at the entry's start where the rights ask for it
    // (attendance records are kept by their own editor).
    void PruefeAufOffeneZPZundStarteZPZ(TDateTime zeitpunkt);
    // The kind, type and billing buttons and the cost-centre and billing rows by the person's
    // rights; they wait for the editor's field part, until then every field stays shown.
    void ZeigeFelderNachRechten();
    Tdm* dm() const;

    TDayHost& FHost;
    bool& FSpeichern;
    TFrameTagInfo& FUebersicht;
};
