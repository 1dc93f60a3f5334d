#pragma once
// Every key of the device settings table INTERNAL, with its kind and the default its readers pass.
// Keys compare exactly as written. Kinds: integers and Booleans live in INTVALUE, texts in TXTVALUE.

#include <QString>
#include <vector>

enum class TEinstellungsArt { Integer, Boolean, Text };

struct TEinstellung {
    const char* key;
    TEinstellungsArt art;
    int standardZahl;          // integers and Booleans (0/1)
    const char* standardText;  // texts
    bool geschuetzt;           // a password, held protected at rest
};

namespace DeviceSettings {
const std::vector<TEinstellung>& alle();
// The entry of a key; nullptr for a key this program does not know.
const TEinstellung* finde(const QString& key);
}
