/*
 * Builds the updater's window and drives one update check from it. The first show event calls
 * FormShow, which puts the program file's version into Label5 and calls StarteLiveUpdateSuche.
 * That runs the engine's NewVersionAvailable on the waiting pool and queues the result back, where
 * checkAnswered switches the labels, starts the engine's threaded update when a version was found
 * and emits checkFinished. The engine is a child of the window, so the destructor waits for the
 * background check, and closing the window tells the engine to terminate.
 */
#include "TMoravelWinUpdate.h"

#include "TLiveUpdate.h"
#include "tools.h"

#include "platform/core/FailureText.h"
#include "platform/core/Scheduler.h"
#include "platform/core/UpdateAddress.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace {
// Creates a named child label at a fixed position; bold labels also get the heading font, word
// wrap and top-left alignment so a long message wraps inside its box.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry, bool bold)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    if (bold) {
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(13);
        f.setBold(true);
        l->setFont(f);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return l;
}

// Shared by the first Label3 and the up-to-date answer in checkAnswered, so both show the same
// wording.
const QString NeuesteInstalliert = QStringLiteral("Sie haben bereits die aktuellste Moravel-Windows Client Version installiert.");

// Draws the product picture in code: a rounded gradient card inset 8 pixels on a transparent
// pixmap with the name centred; its 207 by 215 size matches Image1's geometry.
QPixmap productPicture()
{
    QPixmap pm(207, 215);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 215);
    g.setColorAt(0, QColor(0x2e, 0x75, 0xb6));
    g.setColorAt(1, QColor(0x1f, 0x4e, 0x79));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(8, 8, 191, 199), 18, 18);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Moravel"));
    return pm;
}
}

// An empty programFile, the default argument, falls back to the running executable's path.
TMoravelWinUpdate1::TMoravelWinUpdate1(const QString& programFile, QWidget* parent)
    : QWidget(parent), m_programFile(programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile)
{
    setObjectName(QStringLiteral("MoravelWinUpdate1"));
    setWindowTitle(QStringLiteral("Moravel Windows-Client Update"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/moravel-update.png")));
    setFixedSize(541, 256);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(315, 8, 207, 215);
    Image1->setPixmap(productPicture());
    Label5 = makeLabel(this, "Label5", QStringLiteral("Label5"), QRect(328, 221, 161, 13), false);
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Es ist ein Update für den Moravel-Windows Client verfügbar."), QRect(24, 24, 265, 41), true);
    Label2 = makeLabel(this, "Label2", QStringLiteral("Bitte beenden sie Moravel, bevor sie das Update starten."), QRect(24, 88, 265, 41), true);
    // Label1 and Label3 share the top slot; FormShow and checkAnswered keep only one of them
    // visible, Label3 at start.
    Label3 = makeLabel(this, "Label3", NeuesteInstalliert, QRect(24, 24, 265, 49), true);
    Label1->hide();
    Label2->hide();

    LiveUpdate1 = new TLiveUpdate(this);
    LiveUpdate1->setObjectName(QStringLiteral("LiveUpdate1"));
    // Engine settings are fixed here, before any check runs; the log and temporary directory are
    // relative to the working directory.
    LiveUpdate1->URL = UpdateAddress::controlFileUrl();
    LiveUpdate1->Agent = QStringLiteral("TLiveUpdate");
    LiveUpdate1->Signature = QStringLiteral("LiveUpdate");
    LiveUpdate1->LogFileName = QStringLiteral("LUPDATE.LOG");
    LiveUpdate1->TempDirectory = QStringLiteral(".");
    LiveUpdate1->ShowDownloadProgress = true;
    LiveUpdate1->UpdateUpdate = wuuSilent;
    LiveUpdate1->PostUpdateInfo.Enabled = false;
    // Hands the engine's restart question to LiveUpdate1AppRestart, which leaves allow as the
    // engine passed it.
    LiveUpdate1->OnAppRestart = [this](bool& allow) { LiveUpdate1AppRestart(allow); };

    // FormShow tests it before calling, so an emptied function drops the error rather than
    // throwing bad_function_call.
    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
}

TMoravelWinUpdate1::~TMoravelWinUpdate1()
{
    // The background check uses the engine, which this window owns.
    m_check.waitForFinished();
}

void TMoravelWinUpdate1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // showEvent fires again after a hide and show; m_shown limits the check to the first showing.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TMoravelWinUpdate1::closeEvent(QCloseEvent* event)
{
    // The run goes on inside this window's event processing: told to end, its transfer under way
    // gives up at once and the run takes away what it made.
    LiveUpdate1->Terminate();
    QWidget::closeEvent(event);
}

void TMoravelWinUpdate1::FormShow()
{
    Label1->hide();
    Label2->hide();
    // Until the check has answered nobody knows whether a newer version is there.
    Label3->setText(QStringLiteral("Es wird nach einer neueren Version gesucht ..."));
    Label3->show();
    // When reading the version throws, the error is shown and the check never starts, so Label3
    // keeps the searching text.
    try {
        Label5->setText(GetEXEVersionData(m_programFile).FileVersion);
    } catch (const std::exception& e) {
        if (showError)
            showError(QString::fromUtf8(e.what()));
        return;
    }
    StarteLiveUpdateSuche();
}

void TMoravelWinUpdate1::StarteLiveUpdateSuche()
{
    // The worker gets copies: the QPointer turns null if the window is deleted, and the engine is
    // reached without touching the window from the pool thread.
    QPointer<TMoravelWinUpdate1> self(this);
    TLiveUpdate* engine = LiveUpdate1;
    // The check waits for the network: not on a thread that the window's painting may wait for.
    m_check = QtConcurrent::run(&Scheduler::waitingPool(), [self, engine] {
        bool found = false;
        // Defaults for the exception path: nothing found and classed as not reached, so
        // checkAnswered reports an unreachable server, not up to date.
        TLiveUpdate::TCheckFehler fehler = TLiveUpdate::TCheckFehler::NichtErreicht;
        QString grund;
        try {
            found = engine->NewVersionAvailable(false);
            fehler = engine->CheckFehler();
        } catch (const std::exception& e) {
            // A check that ended in an error has not looked either.
            grund = FailureText::forLog(e);
        } catch (...) {
            grund = QStringLiteral("unknown error");
        }
        // The engine is the context object, so the lambda runs on the engine's thread and is
        // dropped if the engine is gone; self is checked again there.
        QMetaObject::invokeMethod(engine, [self, engine, found, fehler, grund] {
            // Its reason is written to the update log (whatever the setting, as every system
            // error), on this thread, which owns the engine's log and status.
            if (!grund.isEmpty())
                engine->DoStatus(976, QStringLiteral("Update check failed: ") + grund, 1, 0);
            if (self)
                self->checkAnswered(found, fehler);
        }, Qt::QueuedConnection);
    });
}

void TMoravelWinUpdate1::checkAnswered(bool updateFound, TLiveUpdate::TCheckFehler fehler)
{
    if (updateFound) {
        Label1->show();
        Label2->show();
        Label3->hide();
        // Only a found version starts the engine's threaded update; the other branches leave it
        // idle.
        LiveUpdate1->DoThreadUpdate();
    } else if (fehler == TLiveUpdate::TCheckFehler::NichtErreicht) {
        // No answer is no "up to date": the user would believe she has the newest version.
        Label3->setText(QStringLiteral("Der Update-Server konnte nicht erreicht werden."));
    } else if (fehler == TLiveUpdate::TCheckFehler::Abgelehnt) {
        Label3->setText(QStringLiteral("Die Update-Angaben des Servers wurden abgelehnt."));
    } else {
        Label3->setText(NeuesteInstalliert);
    }
    // Emitted for every answer; failures report false.
    emit checkFinished(updateFound);
}

void TMoravelWinUpdate1::LiveUpdate1AppRestart(bool& allow)
{
    Q_UNUSED(allow);
}
