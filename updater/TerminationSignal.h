#pragma once
// Turns SIGTERM and SIGINT into a call on the UI thread, so a stopped updater can take away what
// its run made instead of dying in the middle of it. One instance at a time.

#include <QObject>
#include <functional>

class QSocketNotifier;

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignal() override;

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};
