#pragma once
// Settings of the installation: the INI file "moravel.conf" in the program's folder, or the file
// named by the environment variable MORAVEL_CONFIG. Server hosts, service credentials and keys
// live here, never in code or in the local database file.
//
// Sections and keys in use (callers give the defaults):
//   [Remote]    Host (host or host:port), Path, FallbackPath, User, Password
//   [Legacy]    Host, AccessKey                  the legacy decryption service
//   [StartLink] Key1, Key2, Key3                 the standard key set of the start link
//   [TestData]  FirmaPin, FirmaKennwort, User, UserKennwort
//   [FTP]       Host, User, Password
//   [Update]    ControlFileUrl, Host, PublicKey  the control file (UpdateAddress.h), the updater's Ed25519 public key (hex)
//   [TLS]       CAFile                           extra CA bundle; empty: the system store

#include "IniFile.h"

#include <QString>
#include <memory>
#include <utility>

class InstallSettings {
public:
    static QString configPath();
    // Thread-safe reads of the current file contents.
    static QString text(const QString& section, const QString& key, const QString& fallback = QString());
    static long long integer(const QString& section, const QString& key, long long fallback = 0);
    static bool flag(const QString& section, const QString& key, bool fallback = false);
    static std::shared_ptr<const IniFile> snapshot();

    // Reads the file again (after MORAVEL_CONFIG changed, or the file was written).
    static void reload();
    // Replaces the settings in memory, for tests.
    static void setForTesting(const IniFile& ini);

    // "host:port" or "host"; the default port when none is given or it is not a number 1..65535.
    static std::pair<QString, int> splitHost(const QString& hostSetting, int defaultPort = 443);
};
