#pragma once
// A date field "dd.MM.yyyy" with a calendar that code opens (openPicker) and that reports its
// close: closePicker() after a day was chosen, pickerCancelled() when it closed without one.

#include <QDateEdit>

class QCalendarWidget;

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    void openPicker();
    bool isPickerOpen() const;
    QCalendarWidget* calendar() const { return m_calendar; }

signals:
    void closePicker();
    void pickerCancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(QDate date);

    QCalendarWidget* m_calendar;
    bool m_chosen = false;
};
