#pragma once
// The dialog service of a running program: modal Qt message boxes over the window they belong
// to (see DialogOwner), with the program's caption.

#include "DialogService.h"

class WidgetDialogService : public DialogService {
public:
    explicit WidgetDialogService(const QString& caption);

    void showMessage(const QString& text) override;
    bool askYesNo(const QString& question) override;

private:
    QString m_caption;
};
