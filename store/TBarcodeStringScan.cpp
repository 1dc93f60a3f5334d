#include "TBarcodeStringScan.h"

#include "Clock.h"
#include "Scheduler.h"

std::unique_ptr<TBarcodeStringScan> TBarcodeStringScan::createWithCallBack(TBarcodeCallBack FProc, TKeinBarcodeCallBack FKeinProc,
                                                                           const QString& aBarcode, int msecBetweenChars)
{
    return std::make_unique<TBarcodeStringScan>(std::move(FProc), std::move(FKeinProc), aBarcode, msecBetweenChars);
}

TBarcodeStringScan::TBarcodeStringScan(TBarcodeCallBack FProc, TKeinBarcodeCallBack FKeinProc, const QString& aBarcode,
                                       int msecBetweenChars)
    : FCallBackWennBarcode(std::move(FProc)),
      FmsecZwischenChars(msecBetweenChars),
      FCallBackWennKeinBarcode(std::move(FKeinProc)),
      FSelbst(std::make_shared<TBarcodeStringScan*>(this))
{
    // A day back, so the first characters always start a new burst.
    FLastCharMs = Clock::currentMSecsSinceEpoch() - 24LL * 3600 * 1000;
    FTimeStampLastChar = TDateTime::fromQDateTime(Clock::currentDateTime().addDays(-1));
    FCallBackGestartet = false;
    SetBarcode(aBarcode);
}

TBarcodeStringScan::~TBarcodeStringScan() { *FSelbst = nullptr; }

qint64 TBarcodeStringScan::msSeitLetztemZeichen() const { return Clock::currentMSecsSinceEpoch() - FLastCharMs; }

void TBarcodeStringScan::SetBarcode(const QString& zeichen)
{
    if (msSeitLetztemZeichen() > FmsecZwischenChars)
        FBarcode = zeichen;
    else
        FBarcode += zeichen;
    FLastCharMs = Clock::currentMSecsSinceEpoch();
    FTimeStampLastChar = Clock::now();
    StarteCallBack();
}

void TBarcodeStringScan::StarteCallBack()
{
    if (FCallBackGestartet)
        return;
    FCallBackGestartet = true;
    Beobachte();
}

// One look every few milliseconds; the evaluation runs on the UI thread once the keyboard has been
// silent for the whole gap.
void TBarcodeStringScan::Beobachte()
{
    std::weak_ptr<TBarcodeStringScan*> selbst = FSelbst;
    Scheduler::instance().later(WatchIntervalMs, [selbst] {
        const auto s = selbst.lock();
        if (!s || !*s)
            return; // freed meanwhile
        TBarcodeStringScan* scan = *s;
        if (scan->msSeitLetztemZeichen() >= scan->FmsecZwischenChars)
            scan->Auswerten();
        else
            scan->Beobachte();
    });
}

void TBarcodeStringScan::Auswerten()
{
    // The callbacks may free this object (the window drops its scanner): read what is needed first.
    FCallBackGestartet = false;
    if (FBarcode.size() < 3) {
        if (FCallBackWennKeinBarcode) {
            FBarcode.clear();
            auto cb = FCallBackWennKeinBarcode;
            cb();
        }
        return;
    }
    if (!FCallBackWennBarcode)
        return;
    QString code = FBarcode;
    code.remove(QChar(0));
    // Blanks and control characters at both ends.
    qsizetype anfang = 0, ende = code.size();
    while (anfang < ende && code.at(anfang).unicode() <= 0x20)
        ++anfang;
    while (ende > anfang && code.at(ende - 1).unicode() <= 0x20)
        --ende;
    code = code.mid(anfang, ende - anfang);
    FBarcode.clear();
    auto cb = FCallBackWennBarcode;
    cb(code);
}
