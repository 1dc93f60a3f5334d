#pragma once
// The links a browser hands the program to sign a device in, encrypted as the portal writes them.

#include "desktop/TWindowsForm.h"
#include "store/TVerschluesseln.h"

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
