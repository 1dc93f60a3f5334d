#pragma once
// The warnings the program writes to its log (qWarning) while an object of this class lives: what
// a test reads to see that a failure was written down with its reason.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class WarningLog {
public:
    WarningLog() { s_lines = &m_lines; s_before = qInstallMessageHandler(&collect); }
    ~WarningLog()
    {
        qInstallMessageHandler(s_before);
        s_lines = nullptr;
    }
    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg && s_lines)
            *s_lines << text;
    }
    QStringList m_lines;
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_before = nullptr;
};
