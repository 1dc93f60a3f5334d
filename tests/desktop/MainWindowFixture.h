#pragma once
// The main window on a real file with the stored login of one person: it opens logged in, on the
// day overview beside the time-entry editor; no server is reachable.

#include "DayViewFixture.h"

#include "desktop/TWindowsForm.h"
#include "platform/core/InstallSettings.h"
#include "platform/os/PasswordProtection.h"
#include "support/SmallDisk.h"
#include "sync/TDatenAusCloudThread.h"
#include "tests/uikit/UiDriver.h"
#include "uikit/RowListView.h"
#include "uikit/TimeEdit.h"
#include "uikit/TimePickerPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

class MainWindowEditor : public DayViewFixture {
protected:
    void SetUp() override
    {
        DayViewFixture::SetUp();
        // No server: every thread the window starts waits for the network until it is told to end.
        IniFile ini;
        ini.setValue("Remote", "Host", "127.0.0.1:1");
        InstallSettings::setForTesting(ini);
        TDatenAusCloudThread::setWarteSchritteForTesting(1);
        // The login the window finds on the device.
        tdm->LoginDatenSpeichern(4711, "geheim", "ABC", "pw", "Muster AG", "Daniel Muster", Mandant);
        // Its user row, as the login copied it (without a person of its own, so the groups that
        // tests give the persons decide the rights).
        execUi(QString("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, "
                       "USR_UserBO, FlagGeloescht) VALUES (%1, 0, 'Daniel Muster', 'ABC', '%2', 0, 0, 0)")
                   .arg(Mandant)
                   .arg(*PasswordProtection::forCurrentUser().protect("pw")));
        tdm->InternalSchreibeTXT("Firma_PIN", "4711");
        tdm->InternalSchreibeTXT("Firma_Kennwort", "geheim");
        tdm->InternalSchreibeTXT("User_Kurz", "ABC");
        tdm->InternalSchreibeTXT("User_Kennwort", "pw");
        tdm->InternalSchreibeINT("User_LPE_ID", Person);
        tdm->InternalSchreibeTXT("Firma_Name", "Muster AG");
        tdm->InternalSchreibeTXT("User_Name", "Daniel Muster");
    }
    void TearDown() override
    {
        if (main) {
            main->close();
            QApplication::processEvents();
        }
        frame = nullptr;
        editor = nullptr;
        // As the program's exit: every thread still running (the analysis upload is not stopped
        // by closing) is told to end, and ends before the store and the file it uses go.
        TDatenAusCloudThread::BeendeAlleThreads();
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(10000));
        DayViewFixture::TearDown();
        InstallSettings::setForTesting(IniFile());
    }

    void openMain()
    {
        main = new TWindowsForm();
        main->show();
        QApplication::processEvents();
        frame = main->FrameTagInfo;
        editor = main->ZerEditor;
    }
    void clickRow(int row)
    {
        ASSERT_GE(row, 0);
        UiDriver::click(frame->ListView_Uebersicht->viewport(), frame->ListView_Uebersicht->rowRect(row).center());
        QApplication::processEvents();
    }
    void click(QWidget* w)
    {
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        UiDriver::click(w);
        QApplication::processEvents();
    }
    bool syncThreadRuns() const { return bool(tdm->FDatenAusCloudThread); }
    // Opens the record's row and locks it as a user does: "Bearbeiten", then a description typed.
    void bearbeiteBezeichnung(int mobileId, const QString& text)
    {
        clickRow(rowOf(mobileId));
        click(editor->Button_LoescheZER);   // "Bearbeiten"
        UiDriver::focus(editor->Edit_Bezeichnung);
        UiDriver::type(editor->Edit_Bezeichnung, text);
        UiDriver::key(editor->Edit_Bezeichnung, Qt::Key_Return);
        QApplication::processEvents();
    }

    // Moves the file, closed and whole, onto a file system of a few MB and opens the modules on it
    // again; where none can be mounted the file stays where it was (available() false, the
    // test skips with the reason). Close the modules before the disk goes.
    std::unique_ptr<SmallDisk> aufKleinePlatte()
    {
        closeModules();
        const QString hold = tmp.filePath("hold.sqlite");
        EXPECT_TRUE(QFile::rename(dbPath(), hold));
        auto disk = std::make_unique<SmallDisk>(programDir + "/DB", 8);
        if (!disk->available()) {
            EXPECT_TRUE(QFile::rename(hold, dbPath()));
            openModules();
            return disk;
        }
        EXPECT_TRUE(QFile::copy(hold, dbPath()));
        openModules();
        EXPECT_TRUE(sqlite->isReady());
        return disk;
    }

    QPointer<TWindowsForm> main;
};

