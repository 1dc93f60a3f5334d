#pragma once
// The text entry panel: a caption, one of a one-line edit, a memo or a date field, and OK and
// Abbrechen. OK and Abbrechen hide the panel; what a confirmed text stores is the caller's business.

#include <QDate>
#include <QWidget>

class DateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TextInputPanel : public QWidget {
    Q_OBJECT
public:
    enum class Form { Edit, Memo, Date };

    explicit TextInputPanel(QWidget* parent = nullptr);

    // Shows the panel with the one input of the form, focused; the memo's cursor goes to the end.
    void showEdit(const QString& fieldName, const QString& value, bool digitsOnly = false);
    void showMemo(const QString& fieldName, const QString& value);
    void showDate(const QString& fieldName, QDate value);
    Form form() const { return m_form; }

    // Enter without Shift in the memo acts as OK (Shift-Enter breaks the line); off by default.
    void setMemoEnterAccepts(bool on) { m_memoEnterAccepts = on; }

    QString text() const;   // of the edit or the memo, by the form
    QDate date() const;

    void confirm();
    void cancel();

    QLineEdit* edit() const { return m_edit; }
    QPlainTextEdit* memo() const { return m_memo; }
    DateEdit* dateEdit() const { return m_date; }

signals:
    void accepted();
    void rejected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(Form form, const QString& fieldName);

    QLabel* m_caption;
    QLineEdit* m_edit;
    QPlainTextEdit* m_memo;
    DateEdit* m_date;
    Form m_form = Form::Edit;
    bool m_memoEnterAccepts = false;
};
