// The window's key handler: every keystroke meant for this window passes here first, wherever the
// focus is. It feeds the barcode collector and acts on the terminal keys. After each input the
// window tells of a store that failed for lack of space.

#include "TWindowsForm.h"
#include "StoreOutcome.h"
#include "FailureText.h"

#include "Clock.h"
#include "TZerEditor.h"
#include "Tdm.h"
#include "TextInputPanel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

class FensterTasten : public QObject {
public:
    explicit FensterTasten(TWindowsForm* fenster) : QObject(fenster), m_fenster(fenster) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // Each keystroke once: Qt offers it to the focus widget and then to its parents.
        if (w->window() != m_fenster || (w != QApplication::focusWidget() && w != m_fenster))
            return false;
        auto* k = static_cast<QKeyEvent*>(event);
        return m_fenster->FensterTaste(w, k->key(), k->text(), k->modifiers());
    }

private:
    TWindowsForm* m_fenster;
};

// After an input the window has handled (a click, a key, a field left): a store it made that
// failed for lack of space is told once. The stores leave the record as it was and the field keeps
// what the user typed, so the user can free space and store again.
class SpeicherVollHinweis : public QObject {
public:
    explicit SpeicherVollHinweis(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::FocusOut:
            if (!m_faellig) {
                m_faellig = true;
                QMetaObject::invokeMethod(this, [this] {
                    m_faellig = false;
                    Tdm::MeldeSpeicherVoll();
                }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool m_faellig = false;
};

bool istTextfeld(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)
           || qobject_cast<const QAbstractSpinBox*>(w);
}

} // namespace

void TWindowsForm::RichteTastenEin()
{
    qApp->installEventFilter(new FensterTasten(this));
    qApp->installEventFilter(new SpeicherVollHinweis(this));
}

bool TWindowsForm::FensterTaste(QWidget* ziel, int Key, const QString& KeyChar, Qt::KeyboardModifiers Shift)
{
    if (FTastenWiedergabe)
        return false; // a held keystroke on its way to its field
    if (!FormKeyDown(Key, KeyChar, Shift))
        return false;
    if (FBarcodeScanner)
        HalteTaste(ziel, Key, KeyChar, Shift);
    return true;
}

bool TWindowsForm::FormKeyDown(int Key, const QString& KeyChar, Qt::KeyboardModifiers Shift)
{
    try {
        if (TZerEditor* editor = ZerEditor.made(); editor && editor->pnlTextEingabe && editor->pnlTextEingabe->isVisible())
            return false;
        if (BarcodeTaste(Key, KeyChar, Shift))
            return true;
        return TerminalTaste(Key, KeyChar);
    } catch (...) {
        FailureText::logCaught(QStringLiteral("Taste nicht verarbeitet, sie geht an das Feld"));
        return false;
    }
}

bool TWindowsForm::TerminalTaste(int Key, const QString& KeyChar)
{
    // The terminal keys belong to a shared device: only with terminal mode on, never while a scan is
    // being read, and never while a text field (other than the personnel number) takes the typing.
    Tdm* d = dm();
    if (!d || !d->InternalLeseBool(QStringLiteral("TerminalAktiv"), false) || FBarcodeScanner)
        return false;
    QWidget* fokus = QApplication::focusWidget();
    if (fokus && fokus != Edit_Terminal && istTextfeld(fokus))
        return false;
    if (Key == Qt::Key_Escape) {
        TerminalSperren();
        return true;
    }
    // Attendance is booked only for somebody logged in.
    if (!bAngemeldet && (KeyChar == QLatin1String("+") || KeyChar == QLatin1String("-")))
        return false;
    // Arriving and leaving by key: a store that fails is said with its reason.
    if (KeyChar == QLatin1String("+")) {
        OhneFehler(PraesenzzeitNichtGespeichert(), [&] { d->ZPZ_PruefeAufOffeneZPZundStarteZPZ(d->AktuelleLPE, Clock::now(), true); });
        ZeigeTagesUebersicht(true, false);
        return true;
    }
    if (KeyChar == QLatin1String("-")) {
        // The end, the release and the finished state of the record together, or none of them.
        PraesenzzeitGanzGespeichert([&] {
            d->PauseBeendePraesenzzeit(Clock::now());
            return true;
        });
        ZeigeTagesUebersicht(true, false);
        return true;
    }
    return false;
}
