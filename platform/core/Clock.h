#pragma once
// The one source of "now". Tests install their own clock with Clock::setInstance().

#include "DateTime.h"

#include <QDateTime>
#include <memory>
#include <mutex>

class Clock {
public:
    virtual ~Clock() = default;

    static QDateTime currentDateTime();          // local wall time
    static TDateTime now() { return TDateTime::fromQDateTime(currentDateTime()); }
    static TDateTime today() { return now().dateOnly(); }
    // The same instant as currentDateTime(), without its conversion to local time: for the watches
    // that look every few milliseconds.
    static qint64 currentMSecsSinceEpoch();
    // Milliseconds of a clock that only moves forward, whatever is done to the wall clock (the end
    // of summer time, a manual correction): for intervals and pauses, never for dates.
    static qint64 monotonicMSecs();

    // Takes ownership; nullptr restores the system clock.
    static void setInstance(Clock* clock);
    static void resetInstance() { setInstance(nullptr); }

protected:
    virtual QDateTime currentDateTimeImpl() const;
    virtual qint64 currentMSecsSinceEpochImpl() const;
    virtual qint64 monotonicMSecsImpl() const;
};

// A clock that stands still until told otherwise; for tests and benchmarks. Setting the wall
// time leaves its monotonic time alone; advancing moves both.
class FixedClock : public Clock {
public:
    explicit FixedClock(const QDateTime& at) : m_at(at), m_epochMs(at.toMSecsSinceEpoch()) {}
    void set(const QDateTime& at)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_at = at;
        m_ahead = 0;
        m_epochMs = at.toMSecsSinceEpoch();
    }
    void advanceMSecs(qint64 ms)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ahead += ms; // added to the wall time when it is read: a test may advance a millisecond at a time
        m_epochMs += ms;
        m_monotonic += ms;
    }

protected:
    QDateTime currentDateTimeImpl() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ahead != 0) {
            m_at = m_at.addMSecs(m_ahead);
            m_ahead = 0;
        }
        return m_at;
    }
    qint64 currentMSecsSinceEpochImpl() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_epochMs;
    }
    qint64 monotonicMSecsImpl() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_monotonic;
    }

private:
    mutable std::mutex m_mutex;
    mutable QDateTime m_at;
    mutable qint64 m_ahead = 0; // milliseconds that m_at lags behind
    qint64 m_epochMs;           // the instant, m_ahead included
    qint64 m_monotonic = 1000000000; // far from 0, so "an interval ago" stays positive
};
