/*
 * Shows the dialog service's texts in modal message boxes over the active window. A yes/no
 * question counts only an explicit Yes, and No is the default button.
 */
#include "WidgetDialogService.h"

#include <QApplication>
#include <QMessageBox>

void WidgetDialogService::showMessage(const QString& text)
{
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Moravel"), text);
}

bool WidgetDialogService::askYesNo(const QString& question)
{
    return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Moravel"), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
