#pragma once
// One day of the month calendar: the day of the month, the attendance hours below it and the
// worked hours below those, on the day's background colour; a click hands the day on.

#include "DateTime.h"

#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;

class TFrameTagesInfo : public QWidget {
    Q_OBJECT
public:
    explicit TFrameTagesInfo(QWidget* parent = nullptr);

    static constexpr int Hoehe = 61;

    void SetDatum(TDateTime value);
    void SetArbeitszeit(double value);
    void SetPraesenzzeit(double value);
    // Also gives the three labels the colour that contrasts with it.
    void SetHinterGrundFarbe(std::uint32_t value);
    void SetOnKlick(std::function<void(TDateTime)> onKlick) { FOnKlick = std::move(onKlick); }
    void FrameClick();

    TDateTime Datum() const { return FDatum; }
    double Arbeitszeit() const { return FArbeitszeit; }
    double Praesenzzeit() const { return FPraesenzzeit; }
    std::uint32_t HinterGrundFarbe() const { return FHinterGrundFarbe; }

    QWidget* ColorBox_BackGround = nullptr;
    QLabel* Label_Tag = nullptr;
    QLabel* Label_Praesenz = nullptr;
    QLabel* Label_Arbeit = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    static void ZeigeStunden(QLabel* label, double value);

    TDateTime FDatum;
    std::function<void(TDateTime)> FOnKlick;
    double FArbeitszeit = 0;
    double FPraesenzzeit = 0;
    std::uint32_t FHinterGrundFarbe = 0;
};
