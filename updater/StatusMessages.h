#pragma once
#include <QString>

// The English text of an engine status message; "%s" stands for the report's parameter.
QString StatusMessageText(int number);
// The text with its parameter put in (a text without "%s" ignores the parameter).
QString FormatStatusMessage(int number, const QString& parameter);
