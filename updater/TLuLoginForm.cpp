/*
 * Builds a fixed-size modal login dialog with a painted banner, a user-name field and a masked
 * password field, and runs it through ShowLoginDialog. ShowLoginDialog makes the form on the stack
 * over the dialog owner, sets the caption and runs it modally. It copies both fields out only when
 * OK accepted; Cancel, the close button or Escape reject the dialog, leave the output strings
 * untouched and answer false.
 */
#include "TLuLoginForm.h"

#include "uikit/DialogOwner.h"

#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

TLuLoginForm::TLuLoginForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LuLoginForm"));
    setFixedSize(320, 189);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 320, 60);
    // The banner is drawn once into a pixmap; the painter lives in its own block so painting has
    // ended before the pixmap goes to the label.
    QPixmap banner(320, 60);
    {
        QPainter p(&banner);
        QLinearGradient g(0, 0, 320, 0);
        g.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
        g.setColorAt(1, QColor(0x9d, 0xc3, 0xe6));
        p.fillRect(banner.rect(), g);
    }
    Image1->setPixmap(banner);

    // The ampersand gives the label an Alt mnemonic, and setBuddy below moves that shortcut's
    // focus into the edit field.
    Label1 = new QLabel(QStringLiteral("&User name: "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 83, 85, 13);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(104, 80, 193, 21);
    Label1->setBuddy(Edit1);

    Label2 = new QLabel(QStringLiteral("&Password:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 115, 85, 13);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(104, 112, 193, 21);
    Edit2->setEchoMode(QLineEdit::Password);
    Label2->setBuddy(Edit2);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(144, 152, 75, 25);
    // As the default button, OK is pressed by Enter in either field.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(224, 152, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

bool ShowLoginDialog(const QString& caption, QString& userName, QString& password)
{
    // Over the updater's window (a QDialog centres itself over its owner).
    TLuLoginForm form(dialogOwner());
    form.setWindowTitle(caption);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Read before return, while the stack form still exists; the fields are its children and are
    // destroyed with it.
    userName = form.Edit1->text();
    password = form.Edit2->text();
    return true;
}
