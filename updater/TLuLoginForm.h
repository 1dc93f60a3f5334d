#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog of HTTP authorization.
class TLuLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLuLoginForm(QWidget* parent = nullptr);
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
};

// Shows the dialog modally with empty fields; OK answers true with the values entered.
bool ShowLoginDialog(const QString& caption, QString& userName, QString& password);
