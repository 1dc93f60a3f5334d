// Terminal mode: a shared device locks itself behind a screen on which each person signs in with
// their personnel number (typed on the number pad or scanned from a badge), records, and the screen
// locks again after the idle time or on request.

#include "TWindowsForm.h"
#include "FailureText.h"
#include "uikit/HandlerGuard.h"

#include "Clock.h"
#include "PasswordProtection.h"
#include "Scheduler.h"
#include "Tdm.h"
#include "uikit/FocusOrder.h"
#include "uikit/NumberPad.h"

#include <QIcon>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// Keeps the lock screen over the whole client area whatever the window's size.
class Abdeckung : public QObject {
public:
    Abdeckung(QWidget* unter, QWidget* decke) : QObject(decke), m_unter(unter), m_decke(decke) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_unter && event->type() == QEvent::Resize)
            m_decke->setGeometry(m_unter->rect());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_unter;
    QWidget* m_decke;
};

} // namespace

void TWindowsForm::BaueTerminal(QWidget* central)
{
    Layout_Terminal = new QWidget(central);
    Layout_Terminal->setObjectName(QStringLiteral("Layout_Terminal"));
    Layout_Terminal->setAutoFillBackground(true);
    QPalette pal = Layout_Terminal->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    Layout_Terminal->setPalette(pal);
    central->installEventFilter(new Abdeckung(central, Layout_Terminal));
    Layout_Terminal->hide();
}

QWidget* TWindowsForm::TerminalSperrbild()
{
    if (Edit_Terminal)
        return Layout_Terminal;
    auto* spalte = new QVBoxLayout(Layout_Terminal);
    spalte->addStretch(1);
    auto* symbol = new QLabel(Layout_Terminal);
    symbol->setObjectName(QStringLiteral("Image_TerminalLogo"));
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(ProgrammSymbol().pixmap(128, 128));
    spalte->addWidget(symbol);

    Edit_Terminal = new QLineEdit(Layout_Terminal);
    Edit_Terminal->setObjectName(QStringLiteral("Edit_Terminal"));
    Edit_Terminal->setPlaceholderText(QStringLiteral("Personalnummer"));
    Edit_Terminal->setAlignment(Qt::AlignCenter);
    Edit_Terminal->setFixedWidth(321);
    QFont gross = Edit_Terminal->font();
    gross.setPointSize(gross.pointSize() + 8);
    Edit_Terminal->setFont(gross);
    spalte->addWidget(Edit_Terminal, 0, Qt::AlignHCenter);

    Button_TerminalLogin = new QPushButton(QStringLiteral("Log In"), Layout_Terminal);
    Button_TerminalLogin->setObjectName(QStringLiteral("Button_TerminalLogin"));
    Button_TerminalLogin->setFixedWidth(321);
    spalte->addWidget(Button_TerminalLogin, 0, Qt::AlignHCenter);

    auto* pad = new NumberPad(Layout_Terminal);
    pad->setObjectName(QStringLiteral("TerminalKeyboard"));
    pad->setTarget(Edit_Terminal);
    pad->setFixedSize(321, 401);
    TerminalKeyboard = pad;
    spalte->addWidget(pad, 0, Qt::AlignHCenter);
    spalte->addStretch(1);

    connect(Button_TerminalLogin, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_TerminalLoginClick));
    connect(Edit_Terminal, &QLineEdit::returnPressed, this, handlerSlot(this, &TWindowsForm::TerminalAnmelden));
    connect(pad, &NumberPad::enterPressed, this, handlerSlot(this, &TWindowsForm::TerminalAnmelden));
    FocusOrder::placeWithContainer(Layout_Terminal);
    return Layout_Terminal;
}

bool TWindowsForm::TerminalGesperrt() const { return Layout_Terminal && Layout_Terminal->isVisibleTo(this); }

void TWindowsForm::Button_TerminalLoginClick() { TerminalAnmelden(); }

void TWindowsForm::Button_TerminalSperrenClick()
{
    if (FBarcodeScanner)
        return; // a burst is being read: the click belongs to no one
    TerminalSperren();
}

void TWindowsForm::TerminalAnmelden()
{
    Tdm* d = dm();
    const auto zurueck = [this] {
        Edit_Terminal->clear();
        Edit_Terminal->setFocus();
    };
    QString text = Edit_Terminal->text();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const int nummer = text.trimmed().toInt(&ok);
    if (!d || !ok || nummer < 1) {
        zurueck();
        return;
    }

    QString kurz;
    QString kennwort;
    bool gefunden = false;
    try {
        auto q = d->GetQueryInstance();
        q->setSql(QStringLiteral(
            "select A_PERSONAL.Mandant_ID, A_PERSONAL.LPE_Nr, Moravel_User.USR_Kurz, Moravel_User.USR_UserPW "
            "from A_PERSONAL join Moravel_User on Moravel_User.Mandant_ID = A_PERSONAL.Mandant_ID "
            "and A_PERSONAL.LPE_ID = Moravel_User.USR_UserBO "
            "where A_PERSONAL.Mandant_ID = :Mandant_ID and A_PERSONAL.LPE_Nr = :LPE_Nr "
            // A removed account signs nobody in while the person has a live one (a mark may be
            // the device's own until a full resynchronisation completes, as for every login);
            // among several, always the same one.
            "and (coalesce(Moravel_User.FlagGeloescht, 0) = 0 or :Markiert = 1) "
            "order by coalesce(Moravel_User.FlagGeloescht, 0), Moravel_User.USR_UserID limit 1"));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(d->FMandantID);
        q->paramByName(QStringLiteral("LPE_Nr")).setAsInteger(nummer);
        q->paramByName(QStringLiteral("Markiert")).setAsInteger(d->VollsyncAusstehend(d->FMandantID) ? 1 : 0);
        q->open();
        if (!q->eof()) {
            kurz = q->fieldByName(QStringLiteral("USR_Kurz")).asString();
            // The users' passwords are kept protected; one that cannot be read counts as no match.
            const QString gespeichert = q->fieldByName(QStringLiteral("USR_UserPW")).asString();
            if (PasswordProtection::isProtected(gespeichert)) {
                if (auto klar = PasswordProtection::forCurrentUser().unprotect(gespeichert)) {
                    kennwort = *klar;
                    gefunden = true;
                }
            } else {
                kennwort = gespeichert;
                gefunden = true;
            }
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Terminal: gespeicherte Anmeldung nicht gelesen, sie gilt als nicht vorhanden"));
        gefunden = false;
    }
    if (!gefunden || kurz.isEmpty()) {
        zurueck();
        return;
    }

    Edit_userKurz->setText(kurz);
    Edit_userKennwort->setText(kennwort);
    btn_EinloggenClick(true);
    // Only a login that succeeded opens the device; a failed one keeps it locked (its messages
    // were shown) so nobody works under a person who could not be signed in.
    if (!bAngemeldet) {
        zurueck();
        return;
    }
    Layout_Terminal->hide();
    TerminalTimerSchalten(true);
    BeendeCloudThread();
}

void TWindowsForm::TerminalSperren()
{
    // Without a tenant (nobody logged in since a session ended) no person could sign in on the
    // lock screen: the login form stays in reach.
    Tdm* d = dm();
    if (!bAngemeldet && (!d || d->FMandantID <= 0))
        return;
    // The person who worked is gone: what her session opened or locked goes with the lock. The
    // login state stays, so the terminal keys still act for her and the next person signs in
    // within the tenant.
    if (d)
        d->BeendeSitzung();
    TerminalSperrbild();
    Layout_Terminal->show();
    Layout_Terminal->raise();
    Edit_Terminal->clear();
    Edit_Terminal->setFocus();
    TerminalTimerSchalten(false);
    StarteUpdatePruefung(false);
}

void TWindowsForm::TerminalTimerSchalten(bool an)
{
    // Every arming or stop makes the one pending expiry void; a new arming sets a new one.
    ++FTerminalTimerGeneration;
    FTerminalTimerAktiv = false;
    Tdm* d = dm();
    if (!an || !d || !d->InternalLeseBool(QStringLiteral("TerminalAktiv"), false))
        return;
    const int sekunden = d->InternalLeseINT(QStringLiteral("TerminalTimeOut"), 10);
    if (sekunden <= 0)
        return; // a timer of no length never fires
    FTerminalTimerAktiv = true;
    const std::uint64_t generation = FTerminalTimerGeneration;
    QPointer<TWindowsForm> self(this);
    // Counted in 64 bits: from 2,147,484 s on the milliseconds do not fit an int, and a wrapped
    // count locked the screen at once. The longest wait a timer takes (24.8 days) is the cap.
    const std::int64_t ms = std::min<std::int64_t>(std::int64_t(sekunden) * 1000, std::numeric_limits<int>::max());
    Scheduler::instance().timerOnUi(int(ms), [self, generation] {
        if (self && self->FTerminalTimerAktiv && self->FTerminalTimerGeneration == generation)
            self->Timer_TerminalTimer();
    });
}

void TWindowsForm::Timer_TerminalTimer() { TerminalSperren(); }
