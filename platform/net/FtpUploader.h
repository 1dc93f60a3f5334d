#pragma once
// Uploads to the installation's FTP server ([FTP] Host, User, Password of moravel.conf; a host may
// carry a port, 21 by default): binary, passive, IPv4, explicit TLS with a verified certificate,
// no proxy, one session for all files of an uploader, and a transfer that stalls for ten minutes
// is given up, as is one that takes longer than ten minutes plus its size at the slowest rate
// counted on (Transfer::totalBoundMs). Stores go over TLS 1.2 (see Transfer::Session::ftpUpload).

#include "Transfer.h"

#include <QString>

class FtpUploader {
public:
    FtpUploader();

    bool isConfigured() const { return !m_host.isEmpty(); }
    QString host() const { return m_host; }

    // Stores `localPath` under its own file name in `folder` (relative to the login's folder;
    // empty: the login's folder). A missing folder is created when `createFolder` is set.
    Transfer::Result store(const QString& folder, const QString& localPath, bool createFolder,
                           const Transfer::ProgressHandler& onProgress = Transfer::ProgressHandler());

    // Stores `data` as the file `name` in `folder`, as above; it is sent straight from where it
    // is (no copy of it is made first) and must stay unchanged until the call returns.
    Transfer::Result store(const QString& folder, const QString& name, const QByteArray& data, bool createFolder,
                           const Transfer::ProgressHandler& onProgress = Transfer::ProgressHandler());

    // The server could not be reached or refused the session (as opposed to refusing one file).
    static bool isConnectionFailure(const Transfer::Result& r);
    // With a configured server: the file's name cannot be carried in an FTP address (a control
    // character, say); only that file is affected.
    static bool isNameRefused(const Transfer::Result& r);
    // With a configured server: this one file was refused for good, by its name (as above) or by
    // the server's answer to its store (550, 553: no file can be made under that name there), as
    // opposed to a session, folder or storage failure that every file would meet.
    static bool isFileRefused(const Transfer::Result& r);

    static constexpr long ReadTimeoutMs = 600000;
    static constexpr long TotalFixedMs = 600000; // the fixed part of a store's total bound
    static constexpr long ConnectTimeoutMs = 30000;

private:
    // The address of `name` in `folder`; empty when no server is configured (`refused` then says why).
    QString urlOf(const QString& folder, const QString& name, Transfer::Result* refused) const;

    QString m_host;
    int m_port = 21;
    Transfer::Session m_session;
};
