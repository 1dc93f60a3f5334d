/*
 * Lets a worker thread run an update without doing the work itself. run() queues the engine's
 * DoUpdate onto the engine's own thread and blocks until it returns. The thread therefore finishes
 * only after the whole run, and an exception from the run becomes a 976 status.
 */
#include "TInetThread.h"

#include "TLiveUpdate.h"

#include "platform/core/FailureText.h"

#include <QMetaObject>

TInetThread::TInetThread(TLiveUpdate* liveUpdate, bool initPath) : LiveUpdate(liveUpdate), InitPath(initPath) {}

void TInetThread::run()
{
    TLiveUpdate* engine = LiveUpdate;
    const bool initPath = InitPath;
    QMetaObject::invokeMethod(
        engine,
        [engine, initPath] {
            try {
                engine->DoUpdate(initPath);
            } catch (const std::exception& e) {
                engine->DoStatus(976, FailureText::forLog(e), 1, 0);
            }
        },
        Qt::BlockingQueuedConnection);
}
