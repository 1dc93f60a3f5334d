// Qt's file errors as the user reads them: one German sentence for each kind, Qt's own text in the
// log only.

#include "platform/core/FailureText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each QFileDevice error maps to one fixed German sentence, and NoError gives empty text.
TEST(FailureText, EachKindOfFileErrorHasItsGermanSentence)
{
    const struct {
        QFileDevice::FileError error;
        const char* sentence;
    } faelle[] = {
        {QFileDevice::NoError, ""},
        {QFileDevice::ReadError, "Die Datei konnte nicht gelesen werden"},
        {QFileDevice::WriteError, "Die Datei konnte nicht geschrieben werden (ist der Speicher voll?)"},
        {QFileDevice::ResourceError, "Der Speicher ist voll oder das System hat keine Mittel mehr frei"},
        {QFileDevice::OpenError, "Die Datei konnte nicht geöffnet werden (sie fehlt, oder es fehlt die Berechtigung)"},
        {QFileDevice::RemoveError, "Die Datei konnte nicht gelöscht werden"},
        {QFileDevice::RenameError, "Die Datei konnte nicht umbenannt werden"},
        {QFileDevice::CopyError, "Die Datei konnte nicht kopiert werden"},
        {QFileDevice::UnspecifiedError, "Der Zugriff auf die Datei ist fehlgeschlagen"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(FailureText::fileError(f.error), QString::fromUtf8(f.sentence)) << int(f.error);

    // forLog appends the library text in parentheses, but leaves the sentence alone when that text
    // is empty or equal to the sentence.
    EXPECT_EQ(FailureText::forLog("Satz", "library text"), "Satz (library text)");
    EXPECT_EQ(FailureText::forLog("Satz", ""), "Satz");
    EXPECT_EQ(FailureText::forLog("Satz", "Satz"), "Satz");
}

TEST(FailureText, AFileThatCannotBeOpenedSaysItInGermanAndLogsQtsText)
{
    QTemporaryDir dir;
    // The name lies in a new temporary folder where no such file was ever made, so opening it for
    // reading must fail with an open error.
    QFile fehlt(dir.filePath("fehlt.txt"));
    ASSERT_FALSE(fehlt.open(QIODevice::ReadOnly));
    EXPECT_EQ(FailureText::fileError(fehlt), "Die Datei konnte nicht geöffnet werden (sie fehlt, oder es fehlt die Berechtigung)");
    // The log form is the German sentence followed by Qt's own errorString in parentheses, the
    // same rule forLog applies.
    EXPECT_EQ(FailureText::fileErrorForLog(fehlt), FailureText::fileError(fehlt) + " (" + fehlt.errorString() + ")");
}
