/*
 * A QLineEdit for German decimals. A regex validator built from the decimals and sign settings
 * limits typing, and m_committed holds the last text announced by changed(). commit (on Return, or
 * on leaving an edited field) and the textChanged handler for text set by code both compare with
 * it, so changed() comes once per new value.
 */
#include "NumericEdit.h"

#include "platform/core/Formats.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

NumericEdit::NumericEdit(QWidget* parent) : QLineEdit(parent)
{
    updateValidator();
    setText(m_emptyText);
    m_committed = text();
    connect(this, &QLineEdit::textEdited, this, &NumericEdit::changeTracking);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Code that sets the text commits it at once, as a committed edit would.
        if (!isModified() && t != m_committed) {
            m_committed = t;
            emit changed();
        }
    });
}

void NumericEdit::setDecimals(int decimals)
{
    m_decimals = qMax(0, decimals);
    updateValidator();
}

void NumericEdit::setAllowNegative(bool allow)
{
    m_allowNegative = allow;
    updateValidator();
}

void NumericEdit::updateValidator()
{
    QString pattern = m_allowNegative ? QStringLiteral("-?") : QString();
    pattern += QStringLiteral("[0-9]*");
    if (m_decimals > 0)
        pattern += QStringLiteral("(,[0-9]{0,%1})?").arg(m_decimals);
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

double NumericEdit::value() const
{
    return Formats::parseGermanFloat(text()).value_or(0.0);
}

void NumericEdit::setValue(double v)
{
    if (!m_allowNegative && v < 0)
        v = 0;
    // With 3 decimals the format is "0.000"; with 0 it is "0".
    const QString format = m_decimals > 0 ? QStringLiteral("0.") + QString(m_decimals, QLatin1Char('0')) : QStringLiteral("0");
    // Cleared so that the textChanged handler treats the new text as set by code and commits it.
    setModified(false);
    setText(Formats::formatFloat(format, v));
}

void NumericEdit::commit()
{
    setModified(false);
    if (text().isEmpty()) {
        setText(m_emptyText);
        selectAll();
    }
    if (text() == m_committed)
        return;
    m_committed = text();
    emit changed();
}

void NumericEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commit();
        // Losing focus calls focusOutEvent, but commit has cleared the modified flag, so nothing
        // is committed twice.
        clearFocus();
        event->accept();
        return;
    }
    if (event->text() == QLatin1String(".") && m_decimals > 0) {
        // The decimal key of the number pad: a comma in German figures.
        QKeyEvent comma(event->type(), Qt::Key_Comma, event->modifiers(), QStringLiteral(","));
        QLineEdit::keyPressEvent(&comma);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NumericEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The mark waits for the mouse release that usually follows a click into the field, since
    // selecting here would be undone by that click.
    m_enterMark = m_selectAllOnEnter;
}

void NumericEdit::focusOutEvent(QFocusEvent* event)
{
    if (isModified())
        commit();
    QLineEdit::focusOutEvent(event);
}

void NumericEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (m_enterMark) {
        // Cleared first, so only the first release after gaining focus selects all.
        m_enterMark = false;
        selectAll();
    }
}
