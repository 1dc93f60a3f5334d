#include "WidgetDialogService.h"

#include "DialogOwner.h"

#include <QMessageBox>

WidgetDialogService::WidgetDialogService(const QString& caption) : m_caption(caption)
{
    // Follows the active window from now on, for a dialog that opens while none is active.
    dialogOwner();
}

void WidgetDialogService::showMessage(const QString& text)
{
    QMessageBox::information(dialogOwner(), m_caption, text);
}

bool WidgetDialogService::askYesNo(const QString& question)
{
    return QMessageBox::question(dialogOwner(), m_caption, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}
