// The engine's windows (download progress, what's new, licence) and its look at the environment.

#include "TLiveUpdate.h"

#include "FileHelpers.h"
#include "StatusMessages.h"
#include "TProgressForm.h"

#include "platform/os/UserFolders.h"
#include "uikit/DialogOwner.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTextBrowser>
#include <stdexcept>

namespace {

// How long showText waits for the converter; after that the process is killed and the text is
// shown as plain text.
constexpr int ConverterTimeoutMs = 10000;

// Compares the first five bytes with "{\RTF" regardless of case, so "{\rtf1…" matches and any text
// shorter than five bytes never does.
bool isRichText(const QByteArray& text) { return text.left(5).toUpper() == "{\\RTF"; }

// Rich text goes through unrtf (Debian's RTF converter) into HTML; without the converter, or
// when it fails, the text is shown as it stands.
void showText(QTextBrowser* view, const QByteArray& text, const QString& tempFolder)
{
    // Links in downloaded text neither navigate the view nor start an outside program.
    view->setOpenLinks(false);
    view->setOpenExternalLinks(false);
    if (isRichText(text)) {
        const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
        // QTemporaryFile puts unique characters in place of XXXXXX; tempFolder is joined directly,
        // so it has to end with a separator. The file is removed when `file` goes out of scope,
        // after unrtf has finished.
        QTemporaryFile file(tempFolder + QStringLiteral("LUPDXXXXXX.rtf"));
        // Conversion is tried only with the converter found, a temp folder known, and the whole
        // text written and flushed; any failure falls through to plain text.
        if (!unrtf.isEmpty() && !tempFolder.isEmpty() && file.open() && file.write(text) == text.size() && file.flush()) {
            QProcess p;
            p.start(unrtf, {QStringLiteral("--html"), QStringLiteral("--nopict"), file.fileName()});
            // Only a normal exit with code 0 within the timeout counts; the converter's standard
            // output is read as UTF-8 HTML.
            if (p.waitForFinished(ConverterTimeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
                view->setHtml(QString::fromUtf8(p.readAllStandardOutput()));
                return;
            }
            // On timeout or failure the converter is killed, with a bounded wait so it ends before
            // QProcess is destroyed.
            p.kill();
            p.waitForFinished(1000);
        }
    }
    // Reached for non-RTF text and for every failed conversion, in which case the RTF markup is
    // shown as it stands.
    view->setPlainText(QString::fromUtf8(text));
}

// The caller owns the dialog; with delete-on-close off, closing does not free it, so fields like
// the licence's radio buttons can still be read after exec() returns.
QDialog* textWindow(const QString& name, const QString& caption)
{
    // Over the updater's window, where the user looks (a QDialog centres itself over its owner).
    auto* d = new QDialog(dialogOwner(), Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    d->setObjectName(name);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->setWindowTitle(caption);
    d->setFixedSize(400, 400);
    return d;
}

QTextBrowser* textView(QDialog* d)
{
    auto* view = new QTextBrowser(d);
    view->setObjectName(QStringLiteral("TextView"));
    // With the fixed 400×400 window the view is 380×340 at (10,10), leaving 50 pixels below it for
    // the buttons.
    view->setGeometry(10, 10, d->width() - 20, d->height() - 60);
    view->setReadOnly(true);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return view;
}

QPushButton* button(QDialog* d, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, d);
    b->setObjectName(QLatin1String(name));
    b->resize(75, 25);
    return b;
}

}

// ---- progress -----------------------------------------------------------------------------

void TLiveUpdate::showProgress(bool visible)
{
    if (!FProgressForm)
        return;
    FProgressForm->setVisible(visible);
}

void TLiveUpdate::DoFileProgress(const QString& fileName, qint64 position, qint64 total)
{
    if (FProgressForm) {
        FProgressForm->ProgressBar->setMinimum(0);
        // The bar counts in 32 bits; large files are shown in kilobytes.
        const int shift = total > 0x7fffffff ? 10 : 0;
        // A negative total gives a maximum of 0.
        FProgressForm->ProgressBar->setMaximum(int(std::max<qint64>(total, 0) >> shift));
        FProgressForm->ProgressBar->setValue(int(std::min(position, std::max<qint64>(total, position)) >> shift));
        FProgressForm->FileLabel->setText(FormatStatusMessage(977, QFileInfo(fileName).fileName()));
        FProgressForm->setWindowTitle(StatusMessageText(978));
    }
    // The hook gets the unshifted 64-bit values, whether or not a progress form exists.
    if (OnFileProgress)
        OnFileProgress(fileName, position, total);
}

// ---- what's new and licence ---------------------------------------------------------------

std::optional<QByteArray> TLiveUpdate::fetchTextWindow(const QString& fileIn, int status, bool beforeDownload)
{
    QString file = fileIn;
    // An empty name gives no window, no status and no download.
    if (file.isEmpty())
        return std::nullopt;
    // Only the what's-new fetch passes true here; the licence fetch passes false.
    if (beforeDownload && OnBeforeFileDownload)
        OnBeforeFileDownload(0, QString(), file);
    // The third argument is 12 for status 937 and 13 for every other status.
    DoStatus(status, QString(), status == 937 ? 12 : 13, 0);
    auto text = DownloadStreamFile(file);
    // Only a download stopped at its cap marks the text as stopped; other failures just return
    // nullopt.
    if (!text && m_lastStoppedAtCap) {
        // A text that does not end is no text that failed to come: the run ends.
        DoStatus(946, file, 2, 9);
        m_textStopped = true;
    }
    return text;
}

std::optional<QByteArray> TLiveUpdate::GetWhatsNewStream()
{
    const auto cf = controlFile();
    return cf ? fetchTextWindow(cf->whatsNew(LanguageID).file, 937, true) : std::nullopt;
}

std::optional<QByteArray> TLiveUpdate::GetEULAStream()
{
    const auto cf = controlFile();
    return cf ? fetchTextWindow(cf->eula(LanguageID).file, 939, false) : std::nullopt;
}

std::optional<QStringList> TLiveUpdate::GetWhatsNew()
{
    const auto data = GetWhatsNewStream();
    return data ? std::optional<QStringList>(TextLines(*data)) : std::nullopt;
}

int TLiveUpdate::WhatsNewDialog(const QByteArray& text)
{
    // The hook replaces the window only for plain text; its result starts at 1, and only 1 left in
    // place counts as going on (0), anything else gives -1.
    if (OnDownloadedWhatsNew && !isRichText(text)) {
        int result = 1;
        OnDownloadedWhatsNew(TextLines(text), result);
        return result == 1 ? 0 : -1;
    }
    const auto cf = controlFile();
    // Without a control file an empty TextWindow is used, so every caption falls back to its
    // default.
    const auto w = cf ? cf->whatsNew(LanguageID) : TUpdateControlFile::TextWindow{};
    std::unique_ptr<QDialog> d(textWindow(QStringLiteral("WhatsNewDialog"), w.caption.isEmpty() ? QStringLiteral("What's new") : w.caption));
    QTextBrowser* view = textView(d.get());
    showText(view, text, WinTempDir());
    QPushButton* ok = button(d.get(), "OkButton", w.okbtn.isEmpty() ? QStringLiteral("Ok") : w.okbtn);
    QPushButton* cancel = button(d.get(), "CancelButton", w.cancelbtn.isEmpty() ? QStringLiteral("Cancel") : w.cancelbtn);
    const QRect v = view->geometry();
    // With the view's right edge at 389 and bottom at 349, Ok lands at (230,360) and Cancel at
    // (315,360), ending 15 pixels above the window's bottom.
    ok->move(v.right() + 1 - 2 * ok->width() - 10, v.bottom() + 1 + 10);
    cancel->move(v.right() + 1 - cancel->width(), v.bottom() + 1 + 10);
    QObject::connect(ok, &QPushButton::clicked, d.get(), &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d.get(), &QDialog::reject);
    ok->setDefault(true);
    ok->setFocus();
    // Both the Cancel button and closing the window reject the dialog.
    if (d->exec() != QDialog::Accepted) {
        DoStatus(938, QString(), 14, 0);
        return -1;
    }
    return 0;
}

int TLiveUpdate::EULADialog(const QByteArray& text)
{
    // A refusal by the hook ends here; for RTF text its acceptance is final, while for plain text
    // the licence window is still shown afterwards.
    if (OnDownloadedEULA) {
        int result = 1;
        OnDownloadedEULA(TextLines(text), result);
        if (result != 1)
            return -1;
        if (isRichText(text))
            return 0;
    }
    const auto cf = controlFile();
    const auto e = cf ? cf->eula(LanguageID) : TUpdateControlFile::TextWindow{};
    // Unlike the what's-new window, an empty caption is kept empty.
    std::unique_ptr<QDialog> d(textWindow(QStringLiteral("EULADialog"), e.caption));
    QTextBrowser* view = textView(d.get());
    showText(view, text, WinTempDir());
    QPushButton* close = button(d.get(), "OkButton", e.okbtn.isEmpty() ? QStringLiteral("Ok") : e.okbtn);
    const QRect v = view->geometry();
    close->move(v.right() + 1 - close->width(), v.bottom() + 1 + 10);
    // Both radio buttons share the dialog as parent and so exclude each other; decline starts
    // checked, so closing without a choice declines.
    auto* accept = new QRadioButton(e.accept.isEmpty() ? QStringLiteral("I accept") : e.accept, d.get());
    accept->setObjectName(QStringLiteral("AcceptChoice"));
    accept->adjustSize();
    accept->move(10, v.bottom() + 1 + 10);
    auto* decline = new QRadioButton(e.notaccept.isEmpty() ? QStringLiteral("I do not accept") : e.notaccept, d.get());
    decline->setObjectName(QStringLiteral("DeclineChoice"));
    decline->adjustSize();
    decline->move(accept->width() + 20, v.bottom() + 1 + 10);
    decline->setChecked(true);
    QObject::connect(close, &QPushButton::clicked, d.get(), &QDialog::accept);
    close->setDefault(true);
    // The dialog's result is ignored; only which radio button is checked decides.
    d->exec();
    return accept->isChecked() ? 0 : -1;
}

// ---- the environment ----------------------------------------------------------------------

QString TLiveUpdate::GetOSVersion()
{
    const QString name = QSysInfo::prettyProductName();
    // The product name is followed by the kernel type and version in parentheses; an empty product
    // name gives "Unknown".
    return name.isEmpty() ? QStringLiteral("Unknown") : name + QStringLiteral(" (") + QSysInfo::kernelType() + ' ' + QSysInfo::kernelVersion() + ')';
}

QString TLiveUpdate::GetIEVersion() { return QStringLiteral("(not found)"); }

QString TLiveUpdate::GetIDE() { return QString(); }

QString TLiveUpdate::GetInstalledIDEs()
{
    // Each executable is looked up on PATH and the short names of those found are joined in table
    // order with no separator, e.g. qtcreator and code found gives "QtCVSC".
    static const std::pair<const char*, const char*> known[] = {
        {"qtcreator", "QtC"}, {"kdevelop", "KDev"}, {"code", "VSC"}, {"clion", "CLion"}, {"codeblocks", "C::B"}};
    QString out;
    for (const auto& [program, shortName] : known)
        if (!QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            out += QLatin1String(shortName);
    return out;
}

bool TLiveUpdate::IsNewerWindows() { return true; }

QString TLiveUpdate::GetDocumentsFolder() { return UserFolders::documents(); }

QString TLiveUpdate::GetLocalAppDataFolder()
{
    const QString f = UserFolders::localAppData();
    // An empty location throws std::runtime_error instead of returning empty, so callers have to
    // catch it.
    if (f.isEmpty())
        throw std::runtime_error("Could not find Local Application Data folder location.");
    return f;
}

QString TLiveUpdate::GetCommonAppDataFolder()
{
    const QString f = UserFolders::commonAppData();
    if (f.isEmpty())
        throw std::runtime_error("Could not find Common Application Data folder location.");
    return f;
}

// Empty when the ProgramFiles environment variable is not set.
QString TLiveUpdate::GetProgramFilesFolder() { return qEnvironmentVariable("ProgramFiles"); }
