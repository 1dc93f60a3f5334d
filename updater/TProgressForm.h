#pragma once
// The small window that shows the download of one file.

#include <QWidget>

class QLabel;
class QProgressBar;

class TProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressForm(QObject* owner);
    QProgressBar* ProgressBar;
    QLabel* FileLabel;
};
