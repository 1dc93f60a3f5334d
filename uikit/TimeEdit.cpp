/*
 * Holds the time as minutes of the day and keeps the text in step through setMinutes, which emits
 * timeChanged only on a real change. Typed text is parsed by commitText on Return, or on leaving
 * when modified. Text that parses sets the minutes and emits timeEdited. Text that does not is
 * replaced by the held value.
 */
#include "TimeEdit.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

TimeEdit::TimeEdit(QWidget* parent) : QLineEdit(parent)
{
    // Lets through at most two digits, an optional colon and two digits, so partial input such as
    // "9:" can be typed; ranges are left to parseTime.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}:?\\d{0,2}")), this));
    setText(formatTime(0));
}

std::optional<int> TimeEdit::parseTime(const QString& text, bool allowEndOfDay)
{
    // Examples: "9" gives 540, "930", "0930" and "9:30" give 570, "9:3" fails because minutes need
    // two digits; surrounding spaces are allowed.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})(?::?(\\d{2}))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int n = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    if (n > 59)
        return std::nullopt;
    // 24:00 is checked before the hour limit, so it passes only when allowed; 24:30 always fails.
    if (h == 24 && n == 0 && allowEndOfDay)
        return 1440;
    if (h > 23)
        return std::nullopt;
    return h * 60 + n;
}

QString TimeEdit::formatTime(int minutesOfDay)
{
    return QString::asprintf("%02d:%02d", minutesOfDay / 60, minutesOfDay % 60);
}

void TimeEdit::setTime(TDateTime value)
{
    const std::int64_t ms = value.toMSecs();
    if (m_allowEndOfDay && ms == DateTimeConst::MSecsPerDay) {
        setMinutes(1440);
        return;
    }
    setMinutes(value.msecOfDay() / 60000);
}

void TimeEdit::setHourMinute(int hour, int minute)
{
    setMinutes(qBound(0, hour, 23) * 60 + qBound(0, minute, 59));
}

void TimeEdit::setAllowEndOfDay(bool allow)
{
    m_allowEndOfDay = allow;
    if (!allow && m_minutes == 1440)
        setMinutes(0);
}

void TimeEdit::setMinutes(int minutes)
{
    const QString shown = formatTime(minutes);
    // The text is rewritten even when the minutes are unchanged, so typed text that parses to the
    // held value still shows in "hh:nn" form.
    if (text() != shown)
        setText(shown);
    if (minutes == m_minutes)
        return;
    m_minutes = minutes;
    emit timeChanged();
}

void TimeEdit::commitText()
{
    if (isReadOnly())
        return;
    const std::optional<int> parsed = parseTime(text(), m_allowEndOfDay);
    if (!parsed) {
        // Not a time: the field shows its value again rather than guessing.
        setText(formatTime(m_minutes));
        return;
    }
    setMinutes(*parsed);
    emit timeEdited();
}

void TimeEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit entered();
}

void TimeEdit::focusOutEvent(QFocusEvent* event)
{
    // The modified flag is cleared first, so only text the user changed is committed.
    if (isModified()) {
        setModified(false);
        commitText();
    }
    QLineEdit::focusOutEvent(event);
}

void TimeEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Committed before the base class handles the key, so returnPressed listeners already see
        // the new value.
        setModified(false);
        commitText();
    }
    QLineEdit::keyPressEvent(event);
}
