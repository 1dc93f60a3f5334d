/*
 * Draws a colour picker in three bands from top to bottom: a hue-and-brightness field, a row of
 * eight fixed swatches and a text row with a hex field, an error label and a preview. Clicks and
 * left drags on the field or row, and text confirmed in the field, all go through pick(), which
 * updates the panel, the bound ColorBox and emits colorPicked. setColor alone updates only the
 * panel. With height 200, the field spans y 6 to 139, the row 145 to 166 and the text row starts
 * at 170.
 */
#include "ColorPanel.h"

#include "ColorBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace {
// Fixed swatch colours as ARGB values, one per cell of the row.
const std::array<QRgb, 8> kFarben = {0xFFFFFFFF, 0xFF000000, 0xFFE53935, 0xFFFB8C00, 0xFFFDD835,
                                     0xFF43A047, 0xFF1E88E5, 0xFF8E24AA};
constexpr int kRand = 6;
constexpr int kReihe = 22;
constexpr int kText = 26;
}

ColorPanel::ColorPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("ColorPanelText"));
    m_text->setPlaceholderText(QStringLiteral("#RRGGBB"));
    m_fehler = new QLabel(QStringLiteral("keine Farbe"), this);
    m_fehler->setObjectName(QStringLiteral("ColorPanelFehler"));
    m_fehler->setStyleSheet(QStringLiteral("color: #C62828"));
    m_fehler->hide();
    connect(m_text, &QLineEdit::editingFinished, this, &ColorPanel::textEntered);
    // Fills the text field from the starting colour.
    setColor(m_color);
}

QColor ColorPanel::parseColor(const QString& text)
{
    const QString t = text.trimmed();
    // Only six or eight hex digits after '#' are accepted; eight digits are read by QColor as
    // #AARRGGBB.
    static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (hex.match(t).hasMatch())
        return QColor::fromString(t);
    // Colour names are allowed, but not any other '#' form, so short hex such as #RGB is refused;
    // empty text is refused.
    if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')) && QColor::isValidColorName(t))
        return QColor::fromString(t);
    return QColor();
}

void ColorPanel::setColor(const QColor& color)
{
    if (!color.isValid())
        return;
    m_color = color;
    // Opaque colours are shown as #RRGGBB, others as #AARRGGBB, in upper case; a valid colour also
    // clears any earlier error mark.
    m_text->setText(color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toUpper());
    m_text->setStyleSheet(QString());
    m_fehler->hide();
    update();
}

void ColorPanel::setColorBox(ColorBox* box)
{
    m_box = box;
}

void ColorPanel::pick(const QColor& color)
{
    setColor(color);
    // The box is optional; its setColor ignores an equal colour, so picking the same colour again
    // emits nothing there.
    if (m_box)
        m_box->setColor(color);
    emit colorPicked(color);
}

void ColorPanel::textEntered()
{
    const QColor c = parseColor(m_text->text());
    if (!c.isValid()) {
        // Refused: the colour so far stays, the field says why.
        m_text->setStyleSheet(QStringLiteral("border: 1px solid #C62828"));
        m_fehler->show();
        return;
    }
    pick(c);
}

QRect ColorPanel::feld() const
{
    // Everything below the field has fixed height: three margins, the swatch row and the text row.
    return QRect(kRand, kRand, width() - 2 * kRand, height() - 3 * kRand - kReihe - kText);
}

QRect ColorPanel::farbReihe() const
{
    return QRect(kRand, feld().bottom() + kRand, width() - 2 * kRand, kReihe);
}

void ColorPanel::resizeEvent(QResizeEvent*)
{
    // The text row sits one margin above the bottom, inset 2 px; the error label starts 8 px right
    // of the 100 px field.
    const int y = height() - kRand - kText + 2;
    m_text->setGeometry(kRand, y, 100, kText - 4);
    m_fehler->setGeometry(kRand + 108, y, width() - kRand * 2 - 108, kText - 4);
}

void ColorPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect f = feld();
    // Hue from left to right, from bright (top) to dark (bottom).
    QLinearGradient hue(f.topLeft(), f.topRight());
    for (int i = 0; i <= 6; ++i)
        hue.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(f, hue);
    QLinearGradient dunkel(f.topLeft(), f.bottomLeft());
    dunkel.setColorAt(0, QColor(255, 255, 255, 200));
    dunkel.setColorAt(0.5, QColor(0, 0, 0, 0));
    dunkel.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(f, dunkel);
    const QRect r = farbReihe();
    const int w = r.width() / int(kFarben.size());
    for (size_t i = 0; i < kFarben.size(); ++i) {
        const QRect c(r.left() + int(i) * w, r.top(), w - 2, r.height());
        p.fillRect(c, QColor::fromRgba(kFarben[i]));
        p.setPen(Qt::gray);
        p.drawRect(c.adjusted(0, 0, -1, -1));
    }
    // The preview of the current colour sits at the right end of the text row.
    p.fillRect(QRect(width() - kRand - 40, height() - kRand - kText + 2, 40, kText - 4), m_color);
}

void ColorPanel::pickAt(const QPoint& pos)
{
    const QRect f = feld();
    if (f.contains(pos)) {
        // Position as a fraction of the field; max(1, …) avoids dividing by zero when the field
        // has no size.
        const double x = double(pos.x() - f.left()) / std::max(1, f.width());
        const double y = double(pos.y() - f.top()) / std::max(1, f.height());
        // Hue is clamped below 1.0 so the right edge stays in range. In the top half saturation
        // rises from 0.2 to 1.0 at full value (y 0.25 gives 0.6); in the bottom half value falls
        // from 1 to 0 (y 0.75 gives 0.5).
        QColor c = QColor::fromHsvF(std::clamp(x, 0.0, 0.9999), y < 0.5 ? 0.2 + 1.6 * y : 1.0,
                                    y < 0.5 ? 1.0 : std::clamp(2.0 - 2.0 * y, 0.0, 1.0));
        pick(c.toRgb());
        return;
    }
    const QRect r = farbReihe();
    if (r.contains(pos)) {
        const int w = r.width() / int(kFarben.size());
        // With a row 188 px wide each cell is 23 px; offset 100 gives cell 4, and the 4 leftover
        // px on the right (offset 186 gives 8) clamp to the last cell.
        const int i = std::clamp((pos.x() - r.left()) / std::max(1, w), 0, int(kFarben.size()) - 1);
        pick(QColor::fromRgba(kFarben[size_t(i)]));
    }
}

void ColorPanel::mousePressEvent(QMouseEvent* event)
{
    // A press of any button picks at once.
    pickAt(event->position().toPoint());
}

void ColorPanel::mouseMoveEvent(QMouseEvent* event)
{
    // Only drags with the left button held keep picking.
    if (event->buttons() & Qt::LeftButton)
        pickAt(event->position().toPoint());
}
