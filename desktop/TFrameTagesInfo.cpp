/*
 * Builds one day cell of the month calendar: a styled box inside a one-pixel margin, holding the
 * day number with the attendance and worked hours stacked below it. Each setter stores its value
 * and updates the matching label at once, and SetHinterGrundFarbe paints the box and gives all
 * three labels its contrast colour. The box and labels let mouse events through, so a left-button
 * release inside the cell reaches mouseReleaseEvent, which calls FrameClick and hands the stored
 * date to the callback set with SetOnKlick.
 */
#include "TFrameTagesInfo.h"

#include "Formats.h"
#include "Tdm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// Every label is transparent for mouse events, so a click on the text still lands on the cell
// frame itself.
QLabel* zentriert(QWidget* parent, const char* name, int pointSize)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSize(pointSize);
    l->setFont(f);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QString farbText(std::uint32_t argb)
{
    // Drops the alpha byte and pads to six hex digits for the style sheet, e.g. 0xFF008000 gives
    // "#008000".
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}
}

TFrameTagesInfo::TFrameTagesInfo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameTagesInfo"));
    setFixedHeight(Hoehe);
    setCursor(Qt::PointingHandCursor);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1); // the half-pixel margin of the original, rounded
    ColorBox_BackGround = new QWidget(this);
    ColorBox_BackGround->setObjectName(QStringLiteral("ColorBox_BackGround"));
    ColorBox_BackGround->setAttribute(Qt::WA_StyledBackground);
    ColorBox_BackGround->setAttribute(Qt::WA_TransparentForMouseEvents);
    outer->addWidget(ColorBox_BackGround);
    auto* v = new QVBoxLayout(ColorBox_BackGround);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Label_Tag = zentriert(ColorBox_BackGround, "Label_Tag", 18);
    Label_Praesenz = zentriert(ColorBox_BackGround, "Label_Praesenz", 10);
    Label_Arbeit = zentriert(ColorBox_BackGround, "Label_Arbeit", 10);
    Label_Praesenz->setToolTip(QStringLiteral("Präsenzzeit"));
    Label_Arbeit->setToolTip(QStringLiteral("Arbeitszeit"));
    v->addWidget(Label_Tag);
    v->addWidget(Label_Praesenz);
    v->addWidget(Label_Arbeit, 1);
    // The hour labels stay hidden until a setter is called; from then on they stay visible, even
    // for zero hours.
    Label_Praesenz->hide();
    Label_Arbeit->hide();
}

void TFrameTagesInfo::SetDatum(TDateTime value)
{
    FDatum = value;
    Label_Tag->setText(QString::number(value.date().day()));
}

void TFrameTagesInfo::ZeigeStunden(QLabel* label, double value)
{
    // Zero gives an empty but visible label, so the rows keep their places; other values follow
    // the pattern "0.00".
    label->setText(value != 0 ? Formats::formatFloat(QStringLiteral("0.00"), value) : QString());
    label->setVisible(true);
}

void TFrameTagesInfo::SetArbeitszeit(double value)
{
    FArbeitszeit = value;
    ZeigeStunden(Label_Arbeit, value);
}

void TFrameTagesInfo::SetPraesenzzeit(double value)
{
    FPraesenzzeit = value;
    ZeigeStunden(Label_Praesenz, value);
}

void TFrameTagesInfo::SetHinterGrundFarbe(std::uint32_t value)
{
    FHinterGrundFarbe = value;
    const QString schrift = farbText(Tdm::KontrastFarbe(value));
    // The id selector limits the background to the box, so the labels inside do not pick it up.
    ColorBox_BackGround->setStyleSheet(QStringLiteral("#ColorBox_BackGround { background-color: %1; }").arg(farbText(value)));
    for (QLabel* l : {Label_Tag, Label_Praesenz, Label_Arbeit})
        l->setStyleSheet(QStringLiteral("color: %1;").arg(schrift));
}

void TFrameTagesInfo::FrameClick()
{
    // Without a callback a click does nothing.
    if (FOnKlick)
        FOnKlick(FDatum);
}

void TFrameTagesInfo::mouseReleaseEvent(QMouseEvent* e)
{
    // Only a release inside the cell counts, so pressing and then dragging out of the cell makes
    // no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        FrameClick();
    QWidget::mouseReleaseEvent(e);
}
