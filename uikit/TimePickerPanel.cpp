/*
 * Builds its controls lazily in ensureBuilt, on the first open or the first request for the
 * spinner or typed field. open points the panel at a field and copies that field's time into the
 * spinner and the panel's own TimeEdit. m_syncing keeps the spinner's change signal from writing
 * back during that copy. Afterwards spinner changes rewrite the typed field, and a committed typed
 * time is rounded onto the spinner. confirm writes the spinner's time into the remembered field,
 * cancel leaves it; both hide the panel and emit that field, which the QPointer turns to null if
 * it was deleted.
 */
#include "TimePickerPanel.h"

#include "FocusOrder.h"
#include "PanelFocus.h"
#include "TimeEdit.h"
#include "TimeSpinner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TimePickerPanel::TimePickerPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Zeit_Panel"));
    setAutoFillBackground(true);
    hide();
}

void TimePickerPanel::ensureBuilt()
{
    // m_spinner is made last of the three controls and doubles as the built flag.
    if (m_spinner)
        return;
    m_caption = new QLabel(this);
    m_typed = new TimeEdit(this);
    m_spinner = new TimeSpinner(this);
    m_caption->setObjectName(QStringLiteral("Zeit_Label"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_typed->setObjectName(QStringLiteral("TimeEdit1"));
    QFont big = m_typed->font();
    big.setPixelSize(20);
    m_typed->setFont(big);
    m_typed->setAlignment(Qt::AlignCenter);
    m_spinner->setObjectName(QStringLiteral("Zeit_Spinner"));

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    QPushButton* hourUp = button("Zeit_SpeedButtonAufStd", QStringLiteral("▲"));
    QPushButton* hourDown = button("Zeit_SpeedButtonAbStd", QStringLiteral("▼"));
    QPushButton* minuteUp = button("Zeit_SpeedButtonAuf", QStringLiteral("▲"));
    QPushButton* minuteDown = button("Zeit_SpeedButtonAb", QStringLiteral("▼"));
    QPushButton* ok = button("Zeit_btn_OK", QStringLiteral("OK"));
    QPushButton* abbrechen = button("Zeit_btn_Abbrechen", QStringLiteral("Abbrechen"));

    auto* steps = new QGridLayout;
    steps->addWidget(hourUp, 0, 0);
    steps->addWidget(minuteUp, 0, 1);
    // The spinner spans both columns between the up and down rows; hour buttons stand left, minute
    // buttons right.
    steps->addWidget(m_spinner, 1, 0, 1, 2);
    steps->addWidget(hourDown, 2, 0);
    steps->addWidget(minuteDown, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(abbrechen);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_typed);
    layout->addLayout(steps);
    layout->addLayout(buttons);

    // "Auf" goes to the previous value, "Ab" to the next, both round the clock.
    connect(hourUp, &QPushButton::clicked, this, [this] { m_spinner->stepHour(-1); });
    connect(hourDown, &QPushButton::clicked, this, [this] { m_spinner->stepHour(1); });
    connect(minuteUp, &QPushButton::clicked, this, [this] { m_spinner->stepMinute(-1); });
    connect(minuteDown, &QPushButton::clicked, this, [this] { m_spinner->stepMinute(1); });
    connect(ok, &QPushButton::clicked, this, &TimePickerPanel::confirm);
    connect(abbrechen, &QPushButton::clicked, this, &TimePickerPanel::cancel);
    // Keeps the typed field showing the spinner's time, except while open copies the field's time
    // in.
    connect(m_spinner, &TimeSpinner::selectedValueChanged, this, [this] {
        if (!m_syncing)
            m_typed->setHourMinute(m_spinner->hour(), m_spinner->minute());
    });
    connect(m_typed, &TimeEdit::timeEdited, this, &TimePickerPanel::typedTimeCommitted);
    // TimeEdit commits typed text before its base class emits returnPressed, so the rounded typed
    // time is already on the spinner when confirm reads it.
    connect(m_typed, &QLineEdit::returnPressed, this, &TimePickerPanel::confirm);
    FocusOrder::placeWithContainer(this);
}

TimeSpinner* TimePickerPanel::spinner()
{
    ensureBuilt();
    return m_spinner;
}

TimeEdit* TimePickerPanel::typedField()
{
    ensureBuilt();
    return m_typed;
}

void TimePickerPanel::open(TimeEdit* field, const QString& caption, int minuteIncrement, int minuteUpperBound)
{
    ensureBuilt();
    m_field = field;
    // The range is set before the time so the field's minute snaps to the new grid.
    m_spinner->setMinuteRange(minuteIncrement, minuteUpperBound);
    m_caption->setText(caption);
    m_syncing = true;
    if (field) {
        // The typed field gets the exact time while the spinner snaps: 09:07 with step 15 shows
        // 09:07 typed and 09:00 on the spinner.
        m_spinner->setTime(field->hour(), field->minute());
        m_typed->setTime(field->time());
    }
    m_syncing = false;
    show();
    raise();
}

void TimePickerPanel::typedTimeCommitted()
{
    int minutes = m_typed->minutesOfDay();
    if (m_rounder)
        minutes = m_rounder(minutes);
    // Brings the rounder's result into 0..1439: 1440 becomes 0 and -15 becomes 1425, i.e. 23:45.
    minutes = ((minutes % 1440) + 1440) % 1440;
    // The minute column snaps again and its signal rewrites the typed field: 10:50 with step 15
    // and bound 45 lands on 10:45.
    m_spinner->setTime(minutes / 60, minutes % 60);
}

void TimePickerPanel::confirm()
{
    if (isHidden())
        return;
    releasePanelFocus(this);
    hide();
    // Copied once, so the field written and the field emitted stay the same even if a timeChanged
    // handler reopens the panel for another field.
    TimeEdit* field = m_field;
    if (field)
        field->setHourMinute(m_spinner->hour(), m_spinner->minute());
    emit accepted(field);
}

void TimePickerPanel::cancel()
{
    if (isHidden())
        return;
    releasePanelFocus(this);
    hide();
    emit rejected(m_field);
}
