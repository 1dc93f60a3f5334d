#pragma once
// What the two editors of the main window show a user: the record each holds, and every visible
// named text and control in them (the date labels aside, which always show the working date), so
// that a state can be compared with the one of a fresh start.

#include "desktop/TWindowsForm.h"
#include "desktop/TZerEditor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

inline QStringList editorsShow(TWindowsForm& w)
{
    QStringList out{QStringLiteral("ZER %1").arg(w.ZerEditor->FEditZER_MobileID), QStringLiteral("ZPZ %1").arg(w.FEditZPZ_MobileID)};
    for (QWidget* area : {static_cast<QWidget*>(w.ZerEditor), w.Layout_Praesenzzeit}) {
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
