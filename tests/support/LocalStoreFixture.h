#pragma once
// A business module on a real local file in a temporary folder: the program folder points at the
// temporary folder (which has a DB folder), the password key file lives there too, the scheduler is
// driven by hand and the dialogs are scripted. Header only: used by the store and desktop tests.

#include "store/TDM_Sqlite.h"
#include "store/Tdm.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/core/ManualScheduler.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/os/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class LocalStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        programDir = tmp.filePath("prog");
        QDir().mkpath(programDir + "/DB");
        Folders::setProgramFolderForTesting(programDir);
        qputenv("MORAVEL_PROTECT_KEYFILE", tmp.filePath("keys/protect.key").toUtf8());
        scheduler = new ManualScheduler();
        Scheduler::setInstance(scheduler);
        dialogs = new ScriptedDialogService();
        DialogService::setInstance(dialogs);
    }

    void TearDown() override
    {
        closeModules();
        Scheduler::setInstance(nullptr);
        DialogService::setInstance(nullptr);
        Folders::setProgramFolderForTesting(QString());
        qunsetenv("MORAVEL_PROTECT_KEYFILE");
        Clock::resetInstance();
    }

    QString dbPath() const { return programDir + "/DB/Moravel.sqlite"; }

    // Creates the modules in the program's order: Tdm, then TDM_Sqlite (which runs the schema).
    void openModules()
    {
        tdm = std::make_unique<Tdm>();
        sqlite = std::make_unique<TDM_Sqlite>();
    }
    // The same, ready, with the deferred closes of the schema run done.
    void openReadyModules()
    {
        openModules();
        ASSERT_TRUE(sqlite->isReady());
        scheduler->advance(200);
    }
    void closeModules()
    {
        sqlite.reset();
        tdm.reset();
        scheduler->advance(1000); // stale deferred closes find no connection
    }

    // A plain connection beside the modules, for looking at the file (modules must be closed).
    std::unique_ptr<DbConnection> rawConnection() const
    {
        DbConnectionOptions o;
        o.path = dbPath();
        o.createIfMissing = false;
        o.leaseTimeoutMs = 2000;
        return std::make_unique<DbConnection>(o);
    }
    static QString scalar(DbConnection& c, const QString& sql)
    {
        DbQuery q(&c);
        q.setSql(sql);
        q.open();
        return q.eof() ? QString() : q.field(0).asString();
    }
    QString scalarUi(const QString& sql)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(sql);
        q->open();
        return q->eof() ? QString() : q->field(0).asString();
    }
    void execUi(const QString& sql)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(sql);
        q->execSql();
    }
    // Lets the threads' reports reach their receivers and the scheduler's timers fire, `stepMs` of
    // virtual time a round, until `done` holds; false when it still does not after `limitMs`.
    bool runEventsUntil(const std::function<bool()>& done, int limitMs, int stepMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            scheduler->advance(stepMs);
            QThread::msleep(5);
        }
        return true;
    }

    QTemporaryDir tmp;
    QString programDir;
    ManualScheduler* scheduler = nullptr;
    ScriptedDialogService* dialogs = nullptr;
    std::unique_ptr<Tdm> tdm;
    std::unique_ptr<TDM_Sqlite> sqlite;
};
