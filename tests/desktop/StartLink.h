#pragma once
// The links a browser hands the program to sign a device in, encrypted as the portal writes them.

#include "desktop/TWindowsForm.h"
#include "store/TVerschluesseln.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <QString>

inline QString startLink(const QString& text)
{
    return QStringLiteral("moravel://") + TVerschluesseln::CreateWithStandart().Verschluesseln(text);
}

// The demo user of the reference service's demo tenant (PIN 4711).
inline QString demoStartLink()
{
    return startLink(TWindowsForm::StartLinkTag() + "|14711|2demomandat|3demo|4test|50|60|70");
}

// Shows the window and signs it in as the demo user, then ends the synchronisation the sign-in
// started, so the test drives what follows. Fails the test when the sign-in does not succeed.
inline void signInDemo(TWindowsForm& window)
{
    window.show();
    QApplication::processEvents();
    window.VerarbeiteStartLink(demoStartLink());
    ASSERT_TRUE(window.bAngemeldet);
    window.BeendeCloudThread();
    ASSERT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(30000));
}
