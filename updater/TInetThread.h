#pragma once
#include <QThread>

class TLiveUpdate;

// The engine's update thread: it hands the whole run to the UI thread, waits for it and ends;
// its end triggers the engine's restart step there.
class TInetThread : public QThread {
    Q_OBJECT
public:
    TInetThread(TLiveUpdate* liveUpdate, bool initPath);
    TLiveUpdate* LiveUpdate;
    bool InitPath;

protected:
    void run() override;
};
