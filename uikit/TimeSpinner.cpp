/*
 * Pairs an hour column fixed at 0..23 in steps of 1 with a minute column whose step and bound
 * callers set. Both columns' changes are forwarded as selectedValueChanged, so setTime can emit it
 * twice, once for each column.
 */
#include "TimeSpinner.h"

#include "SpinnerColumn.h"

#include <QHBoxLayout>
#include <QLabel>

TimeSpinner::TimeSpinner(QWidget* parent)
    : QWidget(parent), m_hours(new SpinnerColumn(this)), m_minutes(new SpinnerColumn(this))
{
    m_hours->setObjectName(QStringLiteral("SpinnerStunden"));
    m_minutes->setObjectName(QStringLiteral("SpinnerMinuten"));
    m_hours->setRange(1, 23);
    // Minutes default to 0, 15, 30 and 45.
    setMinuteRange(15, 45);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_hours);
    layout->addWidget(new QLabel(QStringLiteral(":"), this));
    layout->addWidget(m_minutes);
    connect(m_hours, &SpinnerColumn::valueChanged, this, &TimeSpinner::selectedValueChanged);
    connect(m_minutes, &SpinnerColumn::valueChanged, this, &TimeSpinner::selectedValueChanged);
}

void TimeSpinner::setMinuteRange(int increment, int upperBound)
{
    m_minutes->setRange(increment, upperBound);
}

int TimeSpinner::minuteIncrement() const
{
    return m_minutes->increment();
}

int TimeSpinner::minuteUpperBound() const
{
    return m_minutes->upperBound();
}

int TimeSpinner::hour() const
{
    return m_hours->value();
}

int TimeSpinner::minute() const
{
    return m_minutes->value();
}

void TimeSpinner::setTime(int hour, int minute)
{
    m_hours->setValue(hour);
    m_minutes->setValue(minute);
}

// Steps one at a time, so each step wraps on its own and emits: -2 from hour 1 goes to 0 and then
// to 23.
static void stepColumn(SpinnerColumn* column, int steps)
{
    for (; steps > 0; --steps)
        column->stepForward();
    for (; steps < 0; ++steps)
        column->stepBackward();
}

void TimeSpinner::stepMinute(int steps)
{
    stepColumn(m_minutes, steps);
}

void TimeSpinner::stepHour(int steps)
{
    stepColumn(m_hours, steps);
}
