#pragma once
// Folder prefixes in control-file paths: {APP}\Moravel.exe names the program file next to the
// updater. The resolver answers the folder of a prefix name (upper case), nullopt for names it
// does not know.

#include <QString>
#include <functional>
#include <optional>

using PrefixResolver = std::function<std::optional<QString>(const QString& upperName)>;

// What becomes of a name the resolver does not know: "." (the control file's reader), or the
// prefix stays as written (the restart helper's list files).
enum class UnknownPrefix { Dot, Keep };

QString ResolveFolderPrefixes(const QString& text, const PrefixResolver& resolver, UnknownPrefix unknown = UnknownPrefix::Dot);
