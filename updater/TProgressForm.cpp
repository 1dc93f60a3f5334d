/*
 * Builds the small download window: a file label above a progress bar without text, placed over
 * the dialog owner once at construction. Created without a parent it is a window of its own, and
 * with WA_DeleteOnClose off, closing only hides it.
 */
#include "TProgressForm.h"

#include "uikit/DialogOwner.h"

#include <QLabel>
#include <QProgressBar>

TProgressForm::TProgressForm(QObject*) : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Downloading..."));
    setFixedSize(300, 110);
    FileLabel = new QLabel(this);
    FileLabel->setObjectName(QStringLiteral("FileLabel"));
    FileLabel->setGeometry(10, 10, 280, 20);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(10, 40, 264, 20);
    ProgressBar->setTextVisible(false);
    // Over the updater's window, where the user looks.
    placeOverOwner(*this, dialogOwner());
}
