#pragma once
// The time spinner: a cyclic hour column (0 to 23) and a cyclic minute column in a step.

#include <QWidget>

class SpinnerColumn;

class TimeSpinner : public QWidget {
    Q_OBJECT
public:
    explicit TimeSpinner(QWidget* parent = nullptr);

    // Minutes 0 .. upperBound in increment.
    void setMinuteRange(int increment, int upperBound);
    // The minute column for a rounding step: increment step, bound round(step * (60 / step - 1)),
    // 60 minus the step for steps that divide 60; a step below 1 counts as 1.
    int minuteIncrement() const;
    int minuteUpperBound() const;

    int hour() const;
    int minute() const;
    void setTime(int hour, int minute);
    // Moves the minute column by whole steps, round the hour (the hour column stays).
    void stepMinute(int steps);
    void stepHour(int steps);

    SpinnerColumn* hourColumn() const { return m_hours; }
    SpinnerColumn* minuteColumn() const { return m_minutes; }

signals:
    // Either column moved (once per move, also when code moves it).
    void selectedValueChanged();

private:
    SpinnerColumn* m_hours;
    SpinnerColumn* m_minutes;
};
