#include "platform/os/FolderPrefixes.h"

namespace {
// A folder as a prefix result: a trailing separator, then "." so that the backslash that follows
// in the control file reads as "folder/./name".
QString normalised(QString folder)
{
    if (folder.isEmpty())
        return QStringLiteral(".");
    if (!folder.endsWith('/') && !folder.endsWith('\\'))
        folder += '/';
    return folder + '.';
}
constexpr int MaxReplacements = 64; // a folder named like a prefix must not loop forever
}

QString ResolveFolderPrefixes(const QString& textIn, const PrefixResolver& resolver, UnknownPrefix unknown)
{
    QString text = textIn;
    qsizetype pos = 0;
    int replacements = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf('{', pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf('}', open + 1);
        if (close < 0)
            break;
        const QString name = text.mid(open + 1, close - open - 1).toUpper();
        const std::optional<QString> folder = resolver ? resolver(name) : std::nullopt;
        if (!folder && unknown == UnknownPrefix::Keep) {
            pos = close + 1;
            continue;
        }
        const QString result = folder ? normalised(*folder) : QStringLiteral(".");
        text.replace(open, close - open + 1, result);
        if (++replacements >= MaxReplacements)
            break;
        pos = open; // the scan goes on at the start of the inserted text
        if (result.contains('{'))
            continue;
        pos = open + result.size();
    }
    return text;
}
