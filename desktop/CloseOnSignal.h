#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into the window's close, so a client ended by its session, a
// service manager or Ctrl+C runs the closing sequence and lets the event loop end normally: the
// data modules are then freed and the local file's log is written back into the file.
//
// The handler only writes one byte into a pipe (all it may do inside a signal); a socket notifier
// reads it on the UI thread and closes the window there. One instance at a time; the signals'
// former handlers come back when it is destroyed. Made before the window exists (while the local
// file is opened), it ends the loop of a message waiting for its answer, and a signal it takes
// then closes the window as soon as the window is handed over (setWindow).

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <csignal>

class QSocketNotifier;

class CloseOnSignal : public QObject {
public:
    explicit CloseOnSignal(QWidget* window, QObject* parent = nullptr);
    ~CloseOnSignal() override;

    static constexpr std::array<int, 3> Signale{SIGTERM, SIGINT, SIGHUP};

    // The window the signals close from now on; closed at the event loop's next turn when a
    // signal came before it was there.
    void setWindow(QWidget* window);

private:
    static void handler(int signal);
    void signalEingetroffen();

    QPointer<QWidget> m_window;
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, Signale.size()> m_vorher{};
    bool m_aktiv = false;
    bool m_angefordert = false; // a signal came while there was no window to close
};
