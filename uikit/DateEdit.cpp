/*
 * A date field whose calendar popup is made on the first call to calendar() and then kept.
 * openPicker shows it below the field, and a click or activation in it sets the date through
 * choose. The filter on the popup turns every hide into one of closePicker or pickerCancelled,
 * depending on m_chosen.
 */
#include "DateEdit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QLocale>

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Qt's own popup is off; the calendar opens only through openPicker.
    setCalendarPopup(false);
}

QCalendarWidget* DateEdit::calendar()
{
    if (m_calendar)
        return m_calendar;
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("Kalender"));
    m_calendar->setWindowFlags(Qt::Popup);
    m_calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(true);
    m_calendar->installEventFilter(this);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateEdit::choose);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateEdit::choose);
    return m_calendar;
}

void DateEdit::openPicker()
{
    // Reset so that a close by Escape or a click outside counts as cancelled.
    m_chosen = false;
    calendar()->setSelectedDate(date());
    // Global coordinates, since the Popup calendar is a window of its own.
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}

bool DateEdit::isPickerOpen() const
{
    return m_calendar && m_calendar->isVisible();
}

void DateEdit::choose(QDate d)
{
    // A second signal for the same pick (clicked followed by activated) finds the popup hidden and
    // is dropped.
    if (!isPickerOpen())
        return;
    m_chosen = true;
    setDate(d);
    m_calendar->hide();
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_calendar && event->type() == QEvent::Hide) {
        // Report after the popup is gone, once per opening.
        const bool chosen = m_chosen;
        m_chosen = false;
        if (chosen)
            emit closePicker();
        else
            emit pickerCancelled();
    }
    return QDateEdit::eventFilter(watched, event);
}
