#pragma once
// Tells a keyboard-wedge scanner from a person typing: the scanner types a whole code as one fast
// burst. Characters less than msecZwischenChars apart belong to one burst; once the keyboard has
// been silent that long the burst is handed over, as a barcode (3 characters or more) or as "no
// barcode" (fewer). Everything here runs on the UI thread; only the watch waits in between.

#include "DateTime.h"

#include <QString>
#include <functional>
#include <memory>

class TBarcodeStringScan {
public:
    using TBarcodeCallBack = std::function<void(const QString&)>;
    using TKeinBarcodeCallBack = std::function<void()>;

    // FProc gets the barcode, FKeinProc is told when the burst was too short; aBarcode holds the
    // first typed character(s), msecBetweenChars the largest gap inside one burst.
    static std::unique_ptr<TBarcodeStringScan> createWithCallBack(TBarcodeCallBack FProc, TKeinBarcodeCallBack FKeinProc,
                                                                  const QString& aBarcode, int msecBetweenChars);
    TBarcodeStringScan(TBarcodeCallBack FProc, TKeinBarcodeCallBack FKeinProc, const QString& aBarcode, int msecBetweenChars);
    ~TBarcodeStringScan();
    TBarcodeStringScan(const TBarcodeStringScan&) = delete;
    TBarcodeStringScan& operator=(const TBarcodeStringScan&) = delete;

    TDateTime TimeStampStart() const { return FTimeStampStart; }
    void SetTimeStampStart(TDateTime v) { FTimeStampStart = v; }
    TDateTime TimeStampLastChar() const { return FTimeStampLastChar; }
    void SetTimeStampLastChar(TDateTime v) { FTimeStampLastChar = v; }
    QString Barcode() const { return FBarcode; }
    // Adds typed characters to the burst (a new burst when the last one is over).
    void SetBarcode(const QString& zeichen);
    TBarcodeCallBack CallBackWennBarcode() const { return FCallBackWennBarcode; }
    void SetCallBackWennBarcode(TBarcodeCallBack cb) { FCallBackWennBarcode = std::move(cb); }
    TKeinBarcodeCallBack CallBackWennKeinBarcode() const { return FCallBackWennKeinBarcode; }
    void SetCallBackWennKeinBarcode(TKeinBarcodeCallBack cb) { FCallBackWennKeinBarcode = std::move(cb); }
    int msecZwischenChars() const { return FmsecZwischenChars; }
    void SetmsecZwischenChars(int ms) { FmsecZwischenChars = ms; }
    // True while a watch waits for the end of the current burst.
    bool CallBackGestartet() const { return FCallBackGestartet; }

    // How often the watch looks at the keyboard's silence.
    static constexpr int WatchIntervalMs = 2;

private:
    void StarteCallBack();
    void Beobachte();
    void Auswerten();
    qint64 msSeitLetztemZeichen() const;

    TDateTime FTimeStampStart;
    QString FBarcode;
    TBarcodeCallBack FCallBackWennBarcode;
    TDateTime FTimeStampLastChar;
    int FmsecZwischenChars = 200;
    bool FCallBackGestartet = false;
    TKeinBarcodeCallBack FCallBackWennKeinBarcode;
    qint64 FLastCharMs = 0;  // the same instant as FTimeStampLastChar, in clock milliseconds
    // Shared with the pending watch step: it finds the object gone when it was freed meanwhile.
    std::shared_ptr<TBarcodeStringScan*> FSelbst;
};
