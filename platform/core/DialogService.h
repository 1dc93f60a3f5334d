#pragma once
// Every message box and question of the client goes through here. The program installs a service
// that shows real dialogs; tests install a ScriptedDialogService and give the answers in advance.
// Called on the UI thread only.

#include <QString>
#include <QStringList>
#include <deque>

class DialogService {
public:
    virtual ~DialogService() = default;

    static DialogService& instance();
    // Takes ownership; nullptr restores the fallback, which shows nothing and answers No.
    static void setInstance(DialogService* service);

    // A modal message with one OK button.
    virtual void showMessage(const QString& text) = 0;
    // A modal question with Yes and No; true on Yes.
    virtual bool askYesNo(const QString& question) = 0;
};

// The service used when nothing else is installed (no window system): it writes the text to the
// warning log without any secret and answers every question with No, the safe choice.
class SilentDialogService : public DialogService {
public:
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& question) override;
};

// Records every message and question; answers questions from a script, then with No.
class ScriptedDialogService : public DialogService {
public:
    void showMessage(const QString& text) override { messages << text; }
    bool askYesNo(const QString& question) override;

    void scriptAnswer(bool yes) { answers.push_back(yes); }

    QStringList messages;
    QStringList questions;
    std::deque<bool> answers;
};
