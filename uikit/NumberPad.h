#pragma once
// An on-screen number pad for touch screens: the digits, a key that deletes the character before
// the cursor and an Enter key. The digits and the delete key work on the target field; Enter is
// reported, so the form decides what confirming means.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class NumberPad : public QWidget {
    Q_OBJECT
public:
    explicit NumberPad(QWidget* parent = nullptr);

    void setTarget(QLineEdit* target) { m_target = target; }
    QLineEdit* target() const { return m_target; }

signals:
    void enterPressed();

private:
    void type(const QString& digit);
    void erase();

    QPointer<QLineEdit> m_target;
};
