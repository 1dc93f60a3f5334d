#pragma once
// The one source of "now". Tests install their own clock with Clock::setInstance().

#include "DateTime.h"

#include <QDateTime>
#include <memory>

class Clock {
public:
    virtual ~Clock() = default;

    static QDateTime currentDateTime();          // local wall time
    static TDateTime now() { return TDateTime::fromQDateTime(currentDateTime()); }
    static TDateTime today() { return now().dateOnly(); }
    static qint64 currentMSecsSinceEpoch() { return currentDateTime().toMSecsSinceEpoch(); }

    // Takes ownership; nullptr restores the system clock.
    static void setInstance(Clock* clock);
    static void resetInstance() { setInstance(nullptr); }

protected:
    virtual QDateTime currentDateTimeImpl() const;
};

// A clock that stands still until told otherwise; for tests and benchmarks.
class FixedClock : public Clock {
public:
    explicit FixedClock(const QDateTime& at) : m_at(at) {}
    void set(const QDateTime& at) { m_at = at; }
    void advanceMSecs(qint64 ms) { m_at = m_at.addMSecs(ms); }

protected:
    QDateTime currentDateTimeImpl() const override { return m_at; }

private:
    QDateTime m_at;
};
