#include "TMoravelWinUpdate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TMoravelWinUpdate1 form;
    form.show();
    return app.exec();
}
