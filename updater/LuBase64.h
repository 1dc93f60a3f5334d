#pragma once
#include <QString>

// Standard Base64 with padding over the text taken as one byte per character (the low 8 bits).
QString Base64Encode(const QString& text);
