#pragma once
// The time spinner panel: opened for a time field with a caption, preset to the field's time; the
// hours and minutes are chosen on the spinner, with the four step buttons or typed into the panel's
// own field; OK writes the choice into the field, Abbrechen leaves the field as it is. What a
// confirmed field stores is the caller's business (accepted()).

#include "TimeEdit.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class TimeSpinner;

class TimePickerPanel : public QWidget {
    Q_OBJECT
public:
    explicit TimePickerPanel(QWidget* parent = nullptr);

    // Remembers the field (replacing an earlier one), sets the minute column for the step and
    // moves both columns and the typed field to the field's time, then shows the panel.
    void open(TimeEdit* field, const QString& caption, int minuteIncrement, int minuteUpperBound);
    TimeEdit* currentField() const { return m_field; }

    // How a typed time is put on the minute grid (minutes of the day in, minutes out); without
    // one the spinner takes the nearest minute of its column.
    void setRounder(std::function<int(int)> rounder) { m_rounder = std::move(rounder); }

    void confirm();   // OK
    void cancel();    // Abbrechen

    // The panel's controls are made when it is first opened or asked for them.
    TimeSpinner* spinner();
    TimeEdit* typedField();

signals:
    // The field took the chosen time (the panel is already hidden).
    void accepted(TimeEdit* field);
    void rejected(TimeEdit* field);

private:
    void ensureBuilt();
    void typedTimeCommitted();

    QLabel* m_caption = nullptr;
    TimeEdit* m_typed = nullptr;
    TimeSpinner* m_spinner = nullptr;
    QPointer<TimeEdit> m_field;
    std::function<int(int)> m_rounder;
    bool m_syncing = false;
};
