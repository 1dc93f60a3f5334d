/*
 * Builds a 4x3 grid of large buttons. Digits are typed into the target line edit through insert,
 * the back key calls backspace, and Enter only emits enterPressed. Without a target, because none
 * was set or the QPointer went null when it was deleted, digit and back presses do nothing.
 */
#include "NumberPad.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

NumberPad::NumberPad(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    const auto key = [this](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus); // the target keeps the focus and its cursor
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QFont f = b->font();
        f.setPointSize(f.pointSize() + 8);
        b->setFont(f);
        return b;
    };
    for (int d = 1; d <= 9; ++d) {
        const QString digit = QString::number(d);
        QPushButton* b = key(digit, QStringLiteral("NumberPad_") + digit);
        // 7 8 9 sit on top: d=7 gives row (9-7)/3=0 and column 6%3=0, d=5 gives row 1 and column
        // 1, and d=1 gives row 2 and column 0.
        grid->addWidget(b, (9 - d) / 3, (d - 1) % 3);
        connect(b, &QPushButton::clicked, this, [this, digit] { type(digit); });
    }
    QPushButton* back = key(QStringLiteral("\u232b"), QStringLiteral("NumberPad_Back"));
    QPushButton* zero = key(QStringLiteral("0"), QStringLiteral("NumberPad_0"));
    QPushButton* enter = key(QStringLiteral("\u21b5"), QStringLiteral("NumberPad_Enter"));
    grid->addWidget(back, 3, 0);
    grid->addWidget(zero, 3, 1);
    grid->addWidget(enter, 3, 2);
    connect(back, &QPushButton::clicked, this, &NumberPad::erase);
    connect(zero, &QPushButton::clicked, this, [this] { type(QStringLiteral("0")); });
    connect(enter, &QPushButton::clicked, this, &NumberPad::enterPressed);
}

void NumberPad::type(const QString& digit)
{
    // insert replaces any selection and keeps the result only if the edit's validator accepts it.
    if (m_target)
        m_target->insert(digit);
}

void NumberPad::erase()
{
    if (m_target)
        m_target->backspace();
}
