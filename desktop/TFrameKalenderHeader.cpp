/*
 * Builds the month calendar's header: two arrow buttons around a centred label inside a colour
 * box, with each arrow's click handed to one stored callback as a step of -1 or +1.
 */
#include "TFrameKalenderHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TFrameKalenderHeader::TFrameKalenderHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameKalenderHeader"));
    auto* outer = new QHBoxLayout(this);
    // With zero margins the colour box fills the whole header.
    outer->setContentsMargins(0, 0, 0, 0);
    ColorBox1 = new QWidget(this);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    outer->addWidget(ColorBox1);
    auto* h = new QHBoxLayout(ColorBox1);
    Button_PfeilLinks = new QPushButton(QStringLiteral("<"), ColorBox1);
    Button_PfeilLinks->setObjectName(QStringLiteral("Button_PfeilLinks"));
    Button_PfeilLinks->setAccessibleName(QStringLiteral("Vorheriger Monat"));
    ButtonPfeilRechts = new QPushButton(QStringLiteral(">"), ColorBox1);
    ButtonPfeilRechts->setObjectName(QStringLiteral("ButtonPfeilRechts"));
    ButtonPfeilRechts->setAccessibleName(QStringLiteral("Nächster Monat"));
    Label1 = new QLabel(ColorBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    // Starting from the label's own font changes only the point size; family and weight stay as
    // inherited.
    QFont f = Label1->font();
    f.setPointSize(16);
    Label1->setFont(f);
    h->addWidget(Button_PfeilLinks);
    // A stretch factor of 1 gives the label all spare width, so the arrows stay at the ends.
    h->addWidget(Label1, 1);
    h->addWidget(ButtonPfeilRechts);
    connect(Button_PfeilLinks, &QPushButton::clicked, this, &TFrameKalenderHeader::Button_PfeilLinksClick);
    connect(ButtonPfeilRechts, &QPushButton::clicked, this, &TFrameKalenderHeader::ButtonPfeilRechtsClick);
}

void TFrameKalenderHeader::SetHeaderText(const QString& text)
{
    FHeaderText = text;
    Label1->setText(text);
}

void TFrameKalenderHeader::Button_PfeilLinksClick()
{
    // With no callback set a click does nothing; calling an empty std::function would throw.
    if (FPfeilOnKlick)
        FPfeilOnKlick(-1);
}

void TFrameKalenderHeader::ButtonPfeilRechtsClick()
{
    if (FPfeilOnKlick)
        FPfeilOnKlick(1);
}
