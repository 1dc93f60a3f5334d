#include "StoreOutcome.h"

#include "DialogService.h"
#include "FailureNote.h"
#include "Tdm.h"

#include <exception>

bool Gelungen(const QString& was, const std::function<bool()>& speichern)
{
    const FailureWatch vermerkt;
    QString grund;
    try {
        if (speichern())
            return true;
        grund = vermerkt.reason();
    } catch (const std::exception& e) {
        grund = QString::fromUtf8(e.what());
    } catch (...) {
        grund = QStringLiteral("Unbekannter Fehler.");
    }
    if (Tdm::MeldeSpeicherVoll())
        return false;
    DialogService::instance().showMessage(grund.isEmpty() ? was + QStringLiteral(".") : was + QStringLiteral(": ") + grund);
    return false;
}
