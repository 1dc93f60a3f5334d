#pragma once
// The dialog service of the running program: modal Qt message boxes.

#include "DialogService.h"

class WidgetDialogService : public DialogService {
public:
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& question) override;
};
