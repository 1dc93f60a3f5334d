/*
 * Holds the process-wide dialog service behind a mutex, creating the silent fallback on first use,
 * and gives the fallback and scripted services their behaviour.
 */
#include "DialogService.h"

#include <QDebug>
#include <memory>
#include <mutex>

namespace {
std::mutex g_dialogMutex;
std::unique_ptr<DialogService> g_dialogs;
}

DialogService& DialogService::instance()
{
    std::lock_guard<std::mutex> lock(g_dialogMutex);
    // Also runs after setInstance(nullptr), so instance() never dereferences a null pointer.
    if (!g_dialogs)
        g_dialogs = std::make_unique<SilentDialogService>();
    return *g_dialogs;
}

void DialogService::setInstance(DialogService* service)
{
    std::lock_guard<std::mutex> lock(g_dialogMutex);
    g_dialogs.reset(service);
}

void SilentDialogService::showMessage(const QString& text)
{
    qWarning().noquote() << text;
}

bool SilentDialogService::askYesNo(const QString& question)
{
    qWarning().noquote() << question;
    return false;
}

bool ScriptedDialogService::askYesNo(const QString& question)
{
    // The question is recorded even when no answer remains.
    questions << question;
    if (answers.empty())
        return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}
