/*
 * Turns an engine status number into its English text and puts the report's parameter into it.
 * StatusMessageText looks the number up in a fixed table. FormatStatusMessage takes that text and
 * replaces its first "%s" with the parameter, so every status line and log entry goes through this
 * one table.
 */
#include "StatusMessages.h"

#include <QHash>

QString StatusMessageText(int number)
{
    // The table is a function-local static, so it is built once, on the first call, and C++ makes
    // that first build thread-safe. Numbers that are not listed, such as 924 or 940, are simply
    // absent. 908 is listed, but with an empty text.
    static const QHash<int, QString> texts = {
        {908, QString()},
        {909, QStringLiteral("Download update file : ")},
        {910, QStringLiteral("Download update files ?")},
        {911, QStringLiteral("Shutdown application to update executable files ?")},
        {912, QStringLiteral("Equal source and target files : %s")},
        {913, QStringLiteral("File not found : %s")},
        {914, QStringLiteral("Zero length source file : %s")},
        {915, QStringLiteral("Download : %s")},
        {916, QStringLiteral("Http status : %s")},
        {917, QStringLiteral("File not found : %s")},
        {918, QStringLiteral("Checking for Internet connection")},
        {919, QStringLiteral("Prompt to open new Internet connection")},
        {920, QStringLiteral("Opening Internet connection")},
        {921, QStringLiteral("Found open Internet connection")},
        {922, QStringLiteral("Cannot open Internet connection")},
        {923, QStringLiteral("Connect to host : %s")},
        {925, QStringLiteral("Update control file not found")},
        {926, QStringLiteral("Update control file found")},
        {927, QStringLiteral("Invalid signature in update control file")},
        {928, QStringLiteral("Date based update found")},
        {929, QStringLiteral("New version found : %s")},
        {930, QStringLiteral("No new version found")},
        {931, QStringLiteral("Checksum based update found")},
        {932, QStringLiteral("File size based update found")},
        {933, QStringLiteral("Version based update found")},
        {934, QStringLiteral("Found message instruction")},
        {935, QStringLiteral("Found HTML dialog instruction")},
        {936, QStringLiteral("Found query instruction")},
        {937, QStringLiteral("Found whatsnew instruction")},
        {938, QStringLiteral("Whatsnew not accepted")},
        {939, QStringLiteral("Found license agreement instruction")},
        {941, QStringLiteral("Found URL redirection instruction")},
        {942, QStringLiteral("Found URL show instruction")},
        {943, QStringLiteral("Found file update instruction")},
        {944, QStringLiteral("Version check : %s")},
        {946, QStringLiteral("Cannot download update file : %s")},
        {947, QStringLiteral("Error decompressing CAB file : %s")},
        {948, QStringLiteral("Finished processing update control file")},
        {949, QStringLiteral("Closed Internet connection")},
        {951, QStringLiteral("Cannot connect to server for post")},
        {952, QStringLiteral("Cannot access resource for post")},
        {953, QStringLiteral("Dialup failed")},
        {954, QStringLiteral("Closed FTP connection")},
        {955, QStringLiteral("Disconnect dialup")},
        {956, QStringLiteral("Authentication cancelled")},
        {958, QStringLiteral("Spawn %s")},
        {959, QStringLiteral("Restart app in directory : %s")},
        {960, QStringLiteral("Threaded update execution done")},
        {961, QStringLiteral("Restart after threaded update")},
        {962, QStringLiteral("Found application component : %s")},
        {963, QStringLiteral("Start LiveUpdate process with version : %s")},
        {964, QStringLiteral("LiveUpdate process cancelled")},
        {965, QStringLiteral("Extract CAB file : %s")},
        {966, QStringLiteral("OS version : %s")},
        {967, QStringLiteral("IE version : %s")},
        {968, QStringLiteral("Start update : %s ---------------------------")},
        {969, QStringLiteral("Compiler : %s")},
        {970, QStringLiteral("Installed IDEs : %s")},
        {971, QStringLiteral("Processing file : %s")},
        {972, QStringLiteral("Cannot delete file : %s")},
        {973, QStringLiteral("Cannot rename file : %s")},
        {974, QStringLiteral("Change FTP directory to : %s")},
        {975, QStringLiteral("Cannot change FTP directory to : %s")},
        {976, QStringLiteral("System error : %s")},
        {977, QStringLiteral("Downloading : %s")},
        {978, QStringLiteral("Downloading...")},
    };
    // QHash::value returns an empty QString for a number that is not in the table, so an unknown
    // message gives an empty text rather than an error.
    return texts.value(number);
}

QString FormatStatusMessage(int number, const QString& parameter)
{
    QString text = StatusMessageText(number);
    // Only the first "%s" is looked for. A text with two of them would keep the second one as it
    // stands.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    // The two characters of "%s" are replaced by the parameter, which is put in without being
    // scanned again. For example, 913 with "a.dll" gives "File not found : a.dll".
    if (at >= 0)
        text.replace(at, 2, parameter);
    // For a text without "%s" the parameter is dropped, and for an unknown number the result is
    // empty whatever the parameter is.
    return text;
}
