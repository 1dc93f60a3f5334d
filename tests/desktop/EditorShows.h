#pragma once
// What the two editors of the main window show a user: the record each holds, and every visible
// named text and control in them (the date labels aside, which always show the working date), so
// that a state can be compared with the one of a fresh start.

#include "desktop/TWindowsForm.h"
#include "desktop/TFrameTagInfo.h"
#include "desktop/TZerEditor.h"
#include "uikit/RowListView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <utility>

inline QStringList editorsShow(TWindowsForm& w)
{
    QStringList out{QStringLiteral("ZER %1").arg(w.ZerEditor->FEditZER_MobileID), QStringLiteral("ZPZ %1").arg(w.FEditZPZ_MobileID)};
    for (QWidget* area : {static_cast<QWidget*>(w.ZerEditor), static_cast<QWidget*>(w.Layout_Praesenzzeit)}) {
        for (QWidget* c : area->findChildren<QWidget*>()) {
            const QString name = c->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("Label_Datum"))
                || name == QLatin1String("Label_AnzahlDatum") || !c->isVisibleTo(area))
                continue;
            if (auto* l = qobject_cast<QLabel*>(c))
                out << name + QStringLiteral(": ") + l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(c))
                out << name + QStringLiteral(": ") + e->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(c))
                out << name + QStringLiteral(": ") + b->text() + (b->isChecked() ? QStringLiteral(" [x]") : QString());
            else if (auto* m = qobject_cast<QPlainTextEdit*>(c))
                out << name + QStringLiteral(": ") + m->toPlainText();
        }
    }
    return out;
}

// What the editors show, then what they show once their own records are loaded into them again:
// the two agree, since every store addresses the record the editor holds.
inline std::pair<QStringList, QStringList> editorsShowAndStored(TWindowsForm& w)
{
    const QStringList gezeigt = editorsShow(w);
    w.LadeEintraegeNeu();
    return {gezeigt, editorsShow(w)};
}

// What the time-entry editor and the overview beside it offer: every named control of the
// editor shown with its text and whether it takes a click, the overview's lock and its calendar.
inline QStringList editorOffers(TWindowsForm& w)
{
    QStringList out;
    for (QWidget* c : w.ZerEditor->findChildren<QWidget*>()) {
        const QString name = c->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !c->isVisibleTo(w.ZerEditor))
            continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c); l && !name.startsWith(QLatin1String("Label_Datum")) && name != QLatin1String("Label_AnzahlDatum"))
            text = l->text();
        out << name + QStringLiteral(": ") + text + (c->isEnabled() ? QStringLiteral(" [on]") : QStringLiteral(" [off]"));
    }
    const auto an = [](QWidget* c) { return c->isEnabled() ? QStringLiteral(" [on]") : QStringLiteral(" [off]"); };
    out << QStringLiteral("Panel1 opacity %1").arg(w.FrameTagInfo->ListView_Uebersicht->opacity()) + an(w.FrameTagInfo)
        << QStringLiteral("Kalender") + an(w.FrameTagInfo->Image_KalenderAnzeigen);
    return out;
}
