#pragma once
#include <QFuture>
#include <QWidget>
#include <functional>

#include "TLiveUpdate.h"

class QLabel;

// The updater's window: says whether an update is available and lets the engine run it.
class TMoravelWinUpdate1 : public QWidget {
    Q_OBJECT
public:
    // `programFile` is the file whose version is shown: the running program unless a test says.
    explicit TMoravelWinUpdate1(const QString& programFile = QString(), QWidget* parent = nullptr);
    ~TMoravelWinUpdate1() override;

    QLabel* Image1;
    QLabel* Label5;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    TLiveUpdate* LiveUpdate1;

    // How an error reaches the user; a message box unless replaced (tests).
    std::function<void(const QString&)> showError;

    void FormShow();
    void StarteLiveUpdateSuche();
    void LiveUpdate1AppRestart(bool& allow);

signals:
    void checkFinished(bool updateFound);

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the window ends the updater, whatever the check or the run waits for.
    void closeEvent(QCloseEvent* event) override;

private:
    void checkAnswered(bool updateFound, TLiveUpdate::TCheckFehler fehler);
    QString m_programFile;
    QFuture<void> m_check;
    bool m_shown = false;
};
