#pragma once
// Checks what a user sees of a window: every visible named control shows its whole text (font
// metrics against the room the control gives its text) and lies inside the visible area of its
// window, mapped through scroll areas (a control below the fold of a vertical scroll area is
// reachable; one cut off sideways is not). Rows of row-list views are checked part by part: each
// text drawn inside its row, and whole.
// Header only: the desktop and planner tests share it.

#include "uikit/RowListView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

namespace FitCheck {

inline QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

inline QString plain(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    return text;
}

// The widest line of a text in a font.
inline int textWidth(const QFontMetrics& fm, const QString& text)
{
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = qMax(w, fm.horizontalAdvance(line));
    return w;
}

// Why w's text does not fit, or empty when it does.
inline QString textProblem(const QWidget* w)
{
    const QFontMetrics fm = w->fontMetrics();
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (!l->pixmap().isNull() || l->text().isEmpty())
            return {};
        const QString text = plain(l->text(), l->textFormat());
        const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (l->wordWrap()) {
            const int needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text).height();
            if (needed > room.height() + 1)
                return QStringLiteral("wrapped text needs %1 px of height, has %2").arg(needed).arg(room.height());
            // A single word wider than the label is cut even when wrapped.
            for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                if (fm.horizontalAdvance(word) > room.width())
                    return QStringLiteral("word \"%1\" needs %2 px, has %3").arg(word).arg(fm.horizontalAdvance(word)).arg(room.width());
            return {};
        }
        const int needed = textWidth(fm, text);
        if (needed > room.width())
            return QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room.width());
        return {};
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        if (text.isEmpty())
            return {};
        QRect room;
        if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = text;
            const bool box = qobject_cast<const QCheckBox*>(b) != nullptr;
            room = b->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b);
        } else {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = text;
            room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            if (!b->icon().isNull())
                room.setWidth(room.width() - b->iconSize().width() - 4);
        }
        const int needed = textWidth(fm, text);
        if (needed > room.width())
            return QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room.width());
        return {};
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        const QString text = e->text().isEmpty() ? e->placeholderText() : e->displayText();
        if (text.isEmpty())
            return {};
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e)
                               .marginsRemoved(e->textMargins())
                               .adjusted(2, 0, -2, 0); // the edit's own horizontal margin
        const int needed = fm.horizontalAdvance(text);
        if (needed > room.width())
            return QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(room.width());
        return {};
    }
    if (const auto* t = qobject_cast<const QTabBar*>(w)) {
        for (int i = 0; i < t->count(); ++i) {
            if (!t->isTabVisible(i))
                continue;
            const int needed = fm.horizontalAdvance(t->tabText(i));
            if (needed > t->tabRect(i).width())
                return QStringLiteral("tab \"%1\" needs %2 px, has %3").arg(t->tabText(i)).arg(needed).arg(t->tabRect(i).width());
        }
        return {};
    }
    return {};
}

// Why w is not (wholly) inside the visible area of its window, or empty when it is.
inline QString placeProblem(const QWidget* w)
{
    QRect r(QPoint(0, 0), w->size());
    const QWidget* cur = w;
    while (!cur->isWindow()) {
        const QWidget* p = cur->parentWidget();
        if (!p)
            break;
        r.translate(cur->pos());
        const auto* area = p->parentWidget() ? qobject_cast<const QScrollArea*>(p->parentWidget()) : nullptr;
        if (area && area->viewport() == p) {
            // The scrolled content: what is left or right of the viewport is lost when the
            // horizontal bar is off; what lies below or above can be scrolled to.
            const bool quer = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const bool hoch = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (!quer && (r.left() < 0 || r.right() >= p->width()))
                return QStringLiteral("%1..%2 px across, scroll area %3 shows 0..%4")
                    .arg(r.left()).arg(r.right()).arg(nameOf(area)).arg(p->width() - 1);
            if (!hoch && (r.top() < 0 || r.bottom() >= p->height()))
                return QStringLiteral("cut at the bottom of scroll area %1").arg(nameOf(area));
            // Reachable: continue with the part that scrolling brings into view.
            const int hoehe = qMin(r.height(), p->height());
            const int breite = qMin(r.width(), p->width());
            r = QRect(quer ? qBound(0, r.left(), p->width() - breite) : r.left(),
                      hoch ? qBound(0, r.top(), p->height() - hoehe) : r.top(), breite, hoehe);
        } else if (!QRect(QPoint(0, 0), p->size()).contains(r)) {
            return QStringLiteral("(%1,%2 %3x%4) lies outside %5 (%6x%7)")
                .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(nameOf(p)).arg(p->width()).arg(p->height());
        }
        cur = p;
    }
    return {};
}

// The rows a row-list view shows: each visible text part's text fits its box.
inline QStringList rowProblems(const RowListView* list)
{
    QStringList out;
    for (int row = 0; row < list->count(); ++row) {
        const QRect rowRect = list->rowRect(row);
        if (!rowRect.isValid() || !list->viewport()->rect().intersects(rowRect))
            continue;
        for (const RowPart& part : list->item(row).parts()) {
            // An elided part counts too: an ellipsis is a cut text.
            if (!part.visible || part.kind != RowPartKind::Text || part.text.isEmpty())
                continue;
            const QRect box = list->partRect(row, part.name);
            QFont f = list->font();
            if (part.fontSize > 0)
                f.setPixelSize(qMax(1, qRound(part.fontSize)));
            const QFontMetrics fm(f);
            const int wrap = part.wordWrap ? Qt::TextWordWrap : 0;
            const QRect needed = fm.boundingRect(QRect(0, 0, qMax(1, box.width()), 100000), Qt::AlignLeft | Qt::AlignTop | wrap, part.text);
            if (needed.width() > box.width() + 1 || needed.height() > box.height() + 1)
                out << QStringLiteral("%1 row %2 part %3 \"%4\": needs %5x%6, has %7x%8")
                           .arg(nameOf(list)).arg(row).arg(part.name, part.text).arg(needed.width()).arg(needed.height())
                           .arg(box.width()).arg(box.height());
            // The row clips what it draws: a text placed past the row shows cut, or as a few
            // pixels on the separator.
            const QRect drawn = fm.boundingRect(box, int(part.textAlign) | wrap, part.text);
            if (!rowRect.adjusted(-1, -1, 1, 1).contains(drawn))
                out << QStringLiteral("%1 row %2 part %3 \"%4\": drawn at (%5,%6 %7x%8), outside its row (%9,%10 %11x%12)")
                           .arg(nameOf(list)).arg(row).arg(part.name, part.text).arg(drawn.x()).arg(drawn.y()).arg(drawn.width())
                           .arg(drawn.height()).arg(rowRect.x()).arg(rowRect.y()).arg(rowRect.width()).arg(rowRect.height());
        }
    }
    return out;
}

// Every problem of the visible named controls under root (root included).
inline QStringList problems(QWidget& root)
{
    QStringList out;
    QList<QWidget*> all = root.findChildren<QWidget*>();
    all.prepend(&root);
    for (QWidget* w : all) {
        if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString text = textProblem(w);
        if (!text.isEmpty())
            out << nameOf(w) + QStringLiteral(": ") + text;
        const QString place = placeProblem(w);
        if (!place.isEmpty())
            out << nameOf(w) + QStringLiteral(": ") + place;
        if (const auto* list = qobject_cast<const RowListView*>(w))
            out << rowProblems(list);
        // The tabs of a tab widget are drawn by its unnamed bar.
        for (QTabBar* bar : w->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
            if (bar->isVisible()) {
                const QString tabs = textProblem(bar);
                if (!tabs.isEmpty())
                    out << nameOf(w) + QStringLiteral(": ") + tabs;
            }
    }
    return out;
}

} // namespace FitCheck
