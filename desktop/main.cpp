// The client: data modules first (the business module, then the local database, which creates or
// upgrades the schema, then the barcode and the planner modules), then the main window, then the
// event loop.

#include "CloseOnSignal.h"
#include "StartupProbe.h"
#include "GermanQtTexts.h"
#include "StartLinkArgument.h"
#include "TDM_Sqlite.h"
#include "WidgetDialogService.h"
#include "TWindowsForm.h"
#include "Tdm.h"
#include "planner/TdmPlanner.h"
#include "Tdm_barcode.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
#include <optional>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The start link out of the command line, before anything else can take a moment.
    StartLinkArgument::nimmAus(argc, argv);
    installGermanQtTexts();
    DialogService::setInstance(new WidgetDialogService(QStringLiteral("Moravel")));

    // From here on a termination signal is never lost nor meets the default action: while the
    // local file is opened, it ends a message's wait for its answer (and the program), or it is
    // kept and closes the window once the window is there, so the file is closed whole.
    CloseOnSignal schliessen(nullptr);
    Tdm dm;
    std::optional<TDM_Sqlite> dmSqlite;
    dmSqlite.emplace();
    if (!dmSqlite->isReady())
        return 1; // the user was told why; the file was left as it is
    Tdm_barcode dmBarcode;
    TdmPlanner dmPlanner(dm);

    auto* window = new TWindowsForm(); // frees itself when closed
    window->show();
    StartupProbe::armAfterShow(window);
    schliessen.setWindow(window);
    const int rc = app.exec();
    // A synchronisation thread still running ends at its next test of the flag; give it a moment
    // so it is not cut off in the middle of a statement, and does not outlive the data modules
    // and the connection it uses, which are freed when main returns.
    TDatenAusCloudThread::BeendeAlleThreads();
    TDatenAusCloudThread::WarteAufAlleThreads(3000);
    DialogService::setInstance(nullptr);
    return rc;
}
