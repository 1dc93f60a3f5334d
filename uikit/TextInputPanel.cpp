/*
 * One panel holds three inputs and shows only the one the chosen form needs. Each show call fills
 * its input and goes through present, which records the form, sets the caption, shows and raises
 * the panel and focuses that input. confirm and cancel hide the panel and then emit accepted or
 * rejected, while text() and date() still return the inputs' contents. An event filter on the
 * inputs turns Enter into confirm.
 */
#include "TextInputPanel.h"

#include "DateEdit.h"
#include "PanelFocus.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TextInputPanel::TextInputPanel(QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(this)), m_edit(new QLineEdit(this)), m_memo(new QPlainTextEdit(this)),
      m_date(new DateEdit(this))
{
    setObjectName(QStringLiteral("pnlTextEingabe"));
    setAutoFillBackground(true);
    m_caption->setObjectName(QStringLiteral("Label_FeldName"));
    m_edit->setObjectName(QStringLiteral("Edit_Eingabe"));
    m_memo->setObjectName(QStringLiteral("Memo_Eingabe"));
    m_date->setObjectName(QStringLiteral("DateEdit_Eingabe"));
    // The memo wraps at its width, at word boundaries where it can and anywhere otherwise, so long
    // words never need horizontal scrolling.
    QFont memoFont = m_memo->font();
    memoFont.setPixelSize(18);
    m_memo->setFont(memoFont);
    m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnText_OK"));
    auto* abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    abbrechen->setObjectName(QStringLiteral("btnText_Abbrechen"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_caption, 1);
    bar->addWidget(abbrechen);
    bar->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_edit);
    layout->addWidget(m_memo, 1);
    layout->addWidget(m_date);
    // Only the memo stretches; this trailing spacer keeps the edit or date field at the top when
    // the memo is hidden.
    layout->addStretch(0);

    connect(ok, &QPushButton::clicked, this, &TextInputPanel::confirm);
    connect(abbrechen, &QPushButton::clicked, this, &TextInputPanel::cancel);
    // The filters let Enter be caught before the input itself handles the key.
    m_edit->installEventFilter(this);
    m_memo->installEventFilter(this);
    m_date->installEventFilter(this);
    hide();
}

void TextInputPanel::present(Form form, const QString& fieldName)
{
    m_form = form;
    m_caption->setText(fieldName);
    m_edit->setVisible(form == Form::Edit);
    m_memo->setVisible(form == Form::Memo);
    m_date->setVisible(form == Form::Date);
    show();
    raise();
    QWidget* input = form == Form::Edit ? static_cast<QWidget*>(m_edit) : form == Form::Memo ? static_cast<QWidget*>(m_memo) : m_date;
    input->setFocus();
}

void TextInputPanel::showEdit(const QString& fieldName, const QString& value, bool digitsOnly)
{
    // A digits-only call gets a new validator; any other call passes nullptr, so no digit rule
    // from an earlier call stays on the edit.
    m_edit->setValidator(digitsOnly ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit) : nullptr);
    m_edit->setText(value);
    present(Form::Edit, fieldName);
}

void TextInputPanel::showMemo(const QString& fieldName, const QString& value)
{
    m_memo->setPlainText(value);
    present(Form::Memo, fieldName);
    // setPlainText leaves the cursor at the start, so it is moved to the end afterwards.
    m_memo->moveCursor(QTextCursor::End);
}

void TextInputPanel::showDate(const QString& fieldName, QDate value)
{
    m_date->setDate(value);
    present(Form::Date, fieldName);
}

QString TextInputPanel::text() const
{
    // In the date form this returns the edit's text, which may still hold a value from an earlier
    // use.
    return m_form == Form::Memo ? m_memo->toPlainText() : m_edit->text();
}

QDate TextInputPanel::date() const
{
    return m_date->date();
}

void TextInputPanel::confirm()
{
    // The guard makes a second OK, Enter or click after hiding emit nothing.
    if (isHidden())
        return;
    // Focus is released and the panel hidden before the signal, so handlers of accepted already
    // see the panel hidden.
    releasePanelFocus(this);
    hide();
    emit accepted();
}

void TextInputPanel::cancel()
{
    if (isHidden())
        return;
    releasePanelFocus(this);
    hide();
    emit rejected();
}

bool TextInputPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The edit and the date field confirm on any Enter; returning true keeps the key from
        // reaching them.
        if (enter && (watched == m_edit || watched == m_date)) {
            confirm();
            return true;
        }
        // In the memo, Enter confirms only when enabled and without Shift; otherwise the key
        // passes on and breaks the line.
        if (enter && watched == m_memo && m_memoEnterAccepts && !(key->modifiers() & Qt::ShiftModifier)) {
            confirm();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
