/*
 * Produces, normalises and checks the client's braced upper-case GUID text with QUuid.
 */
#include "Guid.h"

namespace Guid {

QString toText(const QUuid& id) { return id.toString(QUuid::WithBraces).toUpper(); }

QString newGuidText() { return toText(QUuid::createUuid()); }

// Text shorter than 38 characters is kept whole; nothing here checks that it is a GUID.
QString normalize(const QString& text) { return text.left(TextLength).toUpper(); }

bool isGuidText(const QString& text)
{
    if (text.size() != TextLength || text.front() != '{' || text.back() != '}')
        return false;
    // A text that QUuid parses to a null id passes only when it equals the literal below.
    return !QUuid::fromString(text).isNull() || text == QStringLiteral("{00000000-0000-0000-0000-000000000000}");
}

}
