#pragma once
// A date field "dd.MM.yyyy" with a calendar that code opens (openPicker) and that reports its
// close: closePicker() after a day was chosen, pickerCancelled() when it closed without one. The
// calendar is made when it is first needed: a window has several of these fields, and a calendar
// costs more to build than the field.

#include <QDateEdit>

class QCalendarWidget;

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    void openPicker();
    bool isPickerOpen() const;
    QCalendarWidget* calendar();

signals:
    void closePicker();
    void pickerCancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(QDate date);

    QCalendarWidget* m_calendar = nullptr;
    bool m_chosen = false;
};
