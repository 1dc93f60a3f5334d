#pragma once
// Qt's own texts (the standard buttons of message boxes, context menus of text fields) in German,
// as the rest of the interface is: Qt's translations from the system's Qt translations folder
// (Debian's qt6-translations-l10n).

// Installs them on the application; false when the translations are not installed, in which case
// Qt's texts stay English.
bool installGermanQtTexts();
