#pragma once
// A time-of-day field "hh:nn". Read-only fields are edited through a picker that opens when the
// field is entered; an editable one takes typed times and commits them on Return or on leaving.
// With end-of-day allowed the field also holds 24:00 (the value 1.0), else times wrap at midnight.

#include "platform/core/DateTime.h"

#include <QLineEdit>
#include <optional>

class TimeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TimeEdit(QWidget* parent = nullptr);

    // The time of day dated 1899-12-30 (1.0 for 24:00); seconds are dropped.
    TDateTime time() const { return TDateTime::fromMSecs(std::int64_t(m_minutes) * 60000); }
    void setTime(TDateTime value);
    int minutesOfDay() const { return m_minutes; }     // 0 .. 1439, 1440 for 24:00
    int hour() const { return m_minutes / 60; }
    int minute() const { return m_minutes % 60; }
    void setHourMinute(int hour, int minute);

    void setAllowEndOfDay(bool allow);
    bool allowEndOfDay() const { return m_allowEndOfDay; }

    // "hh:nn" of minutes of the day; nullopt when it is not a time (24:00 only when allowed).
    static std::optional<int> parseTime(const QString& text, bool allowEndOfDay);
    static QString formatTime(int minutesOfDay);

signals:
    // The value changed, by the user or by code.
    void timeChanged();
    // The user committed a typed time (also when it equals the old one: the caller rounds it).
    void timeEdited();
    // The field received the focus: a read-only field opens its picker here.
    void entered();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setMinutes(int minutes);
    void commitText();

    int m_minutes = 0;
    bool m_allowEndOfDay = false;
};
