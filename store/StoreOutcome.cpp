/*
 * Wraps stores the user asked for so that a failure reaches the user as one message; OhneFehler
 * builds on GelungenOderGemeldet, which builds on Gelungen.
 */
#include "StoreOutcome.h"

#include "DialogService.h"
#include "FailureNote.h"
#include "DbError.h"
#include "Tdm.h"

#include <exception>

bool Gelungen(const QString& was, const std::function<bool()>& speichern)
{
    // Set up before the store runs, so the reason the store notes while it runs can be read
    // afterwards.
    const FailureWatch vermerkt;
    if (speichern())
        return true;
    // When Tdm::MeldeSpeicherVoll answers true, no second message follows.
    if (Tdm::MeldeSpeicherVoll())
        return false;
    const QString grund = vermerkt.reason();
    DialogService::instance().showMessage(grund.isEmpty() ? was + QStringLiteral(".") : was + QStringLiteral(": ") + grund);
    return false;
}

bool GelungenOderGemeldet(const QString& was, const std::function<bool()>& speichern)
{
    try {
        return Gelungen(was, speichern);
    } catch (const DbError& e) {
        DialogService::instance().showMessage(was + QStringLiteral(": ") + e.userReason());
    } catch (const std::exception& e) {
        DialogService::instance().showMessage(was + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    return false;
}

bool OhneFehler(const QString& was, const std::function<void()>& speichern)
{
    return GelungenOderGemeldet(was, [&] {
        // A store that notes a failure without throwing still counts as failed.
        const FailureWatch fehler;
        speichern();
        return !fehler.failed();
    });
}
