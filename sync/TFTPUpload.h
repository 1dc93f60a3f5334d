#pragma once
// The thread that sends one analysis copy of the local database to the FTP server's folder
// "DBUpload", reports its progress to the window on the UI thread (each report waits until the
// window has handled it), deletes the copy afterwards and frees itself. Its last report is either
// "done" (3, "Fertig": the server confirmed the whole copy) or "failed" (4, the German reason; the
// log has it with libcurl's text).

#include "SyncThreadState.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The upload's report: phase (1 begin, 2 progress, 3 done, 4 failed), text and counter. It runs on the UI
// thread while the upload thread waits.
using TNotifyFTPUpload = std::function<void(int Status, const QString& Text, std::int64_t Counter)>;

class FtpUploader;

class TFTPUpload {
public:
    // Created suspended; Start() runs it, and the thread frees the object when its body ends.
    static TFTPUpload* CreateFTP(const QString& FileToUpload, TNotifyFTPUpload NotifyThread);
    virtual ~TFTPUpload() = default;
    TFTPUpload(const TFTPUpload&) = delete;
    TFTPUpload& operator=(const TFTPUpload&) = delete;

    // Starts the body; afterwards the object belongs to its thread. The result lets the caller
    // ask the upload to stop (it ends at its next block, the copy is still deleted).
    std::shared_ptr<SyncThreadState> Start();

    static inline const QString Ordner = QStringLiteral("DBUpload");
    static constexpr std::int64_t Meldeschritt = 100000;

private:
    TFTPUpload(const QString& FileToUpload, TNotifyFTPUpload NotifyThread);
    void Execute();
    void FTPWorkBegin(int mode, std::int64_t total);
    void FTPWork(int mode, std::int64_t count);
    void SendSynchronice();
    void Schlafe(int ms);

    TNotifyFTPUpload FNotify;
    std::unique_ptr<FtpUploader> FTP;
    QString FFileToUpload;
    int fSendStatus = 0;
    QString fSendText;
    int fSendCounter = 0;
    std::int64_t FZaehler = 0;
    std::shared_ptr<SyncThreadState> FState = std::make_shared<SyncThreadState>();
};
