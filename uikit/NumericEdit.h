#pragma once
// A decimal edit in German form ("2,50"): a point typed is taken as the decimal comma, Return
// commits and leaves the field, an emptied field shows its empty text. changed() follows the
// committed value (on Return, on leaving, and when code sets another value); changeTracking()
// follows every keystroke.

#include <QLineEdit>

class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumericEdit(QWidget* parent = nullptr);

    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    void setAllowNegative(bool allow);
    bool allowNegative() const { return m_allowNegative; }
    void setEmptyText(const QString& text) { m_emptyText = text; }
    QString emptyText() const { return m_emptyText; }
    // After taking the focus, the next mouse release selects the whole text.
    void setSelectAllOnEnter(bool on) { m_selectAllOnEnter = on; }

    // The text as a number; 0 when it is none.
    double value() const;
    // Shows the value with the edit's decimals, rounded ties to even.
    void setValue(double value);

signals:
    void changed();
    void changeTracking();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateValidator();
    void commit();

    int m_decimals = 2;
    bool m_allowNegative = true;
    bool m_selectAllOnEnter = false;
    bool m_enterMark = false;
    QString m_emptyText = QStringLiteral("0");
    QString m_committed;
};
