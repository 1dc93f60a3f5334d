#pragma once
// The one time spinner of the window for the time fields of both editors. A field opens it when it
// is entered, preset to its time and with the person's rounding step in the minute column; OK
// writes the choice into the field and runs the field's store rule, Abbrechen stores nothing. The
// two stop boxes hand their end time to it and come back when it is cancelled.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QWidget;
class TimeEdit;
class TimePickerPanel;

class TZeitAuswahl : public QObject {
    Q_OBJECT
public:
    // The panel is made as a child of `panelParent`; where it sits is the parent's business.
    explicit TZeitAuswahl(QWidget* panelParent);

    // Entering the field opens the spinner with the caption; OK runs `closePicker`.
    void verbinde(TimeEdit* feld, const QString& caption, std::function<void()> closePicker);
    // Opens the spinner for a field connected before (a field not connected is ignored).
    void ZeigeZeitAuswahl(TimeEdit* feld);
    void ZeigeZeitAuswahl(TimeEdit* feld, const QString& caption);

    // The stop pending marks: set by a stop box when it hands its end time to the spinner.
    enum class Stopp { Zer, Zpz };
    void SetzeStoppPending(Stopp welcher, QCheckBox* stoppBox);
    bool StoppPending(Stopp welcher) const;

    void Zeit_btn_OKClick();
    void Zeit_btn_AbbrechenClick();

    TimePickerPanel* Zeit_Panel = nullptr;
    TimeEdit* AktuellesFeld() const;

signals:
    // The spinner was opened (after it is shown), e.g. for the owner to place it.
    void geoeffnet();

private:
    struct Feld {
        QPointer<TimeEdit> edit;
        QString caption;
        std::function<void()> closePicker;
    };
    struct Marke {
        bool pending = false;
        QPointer<QCheckBox> box;
    };
    const Feld* feldVon(const TimeEdit* edit) const;
    Marke& marke(Stopp welcher) { return welcher == Stopp::Zer ? FStoppZer : FStoppZpz; }

    std::vector<Feld> FFelder;
    Marke FStoppZer, FStoppZpz;
};
