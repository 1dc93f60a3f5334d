/*
 * Runs the updater's window in a Qt application with German Qt texts and a dialog service
 * captioned for the updater; a termination signal asks the live update to stop.
 */
#include "TLiveUpdate.h"
#include "TMoravelWinUpdate.h"
#include "TerminationSignal.h"

#include "platform/core/DialogService.h"
#include "uikit/WidgetDialogService.h"
#include "platform/core/GermanQtTexts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installGermanQtTexts();
    // The updater's boxes: engine texts are English, the caption is the window's.
    DialogService::setInstance(new WidgetDialogService(QStringLiteral("Moravel Windows-Client Update")));
    TMoravelWinUpdate1 form;
    TerminationSignal stop([&form] { form.LiveUpdate1->Terminate(); });
    form.show();
    const int rc = app.exec();
    // The dialog service is cleared once the event loop has ended.
    DialogService::setInstance(nullptr);
    return rc;
}
