#pragma once
// GUID texts as the client stores them: braced, upper case, 38 characters.

#include <QString>
#include <QUuid>

namespace Guid {
constexpr int TextLength = 38;
QString newGuidText();
QString toText(const QUuid& id);
// A value read back from a file or the server: cut to its first 38 characters, upper case.
QString normalize(const QString& text);
// True when the text is a braced GUID (any case).
bool isGuidText(const QString& text);
}
