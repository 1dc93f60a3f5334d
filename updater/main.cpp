#include "TLiveUpdate.h"
#include "TMoravelWinUpdate.h"
#include "TerminationSignal.h"

#include "platform/core/DialogService.h"
#include "platform/core/GermanQtTexts.h"

#include <QApplication>
#include <QMessageBox>

namespace {
// The updater's boxes: engine texts are English, the caption is the window's.
class UpdaterDialogs : public DialogService {
public:
    void showMessage(const QString& text) override
    {
        QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Moravel Windows-Client Update"), text);
    }
    bool askYesNo(const QString& question) override
    {
        return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Moravel Windows-Client Update"), question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }
};
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installGermanQtTexts();
    DialogService::setInstance(new UpdaterDialogs);
    TMoravelWinUpdate1 form;
    TerminationSignal stop([&form] { form.LiveUpdate1->Terminate(); });
    form.show();
    const int rc = app.exec();
    DialogService::setInstance(nullptr);
    return rc;
}
