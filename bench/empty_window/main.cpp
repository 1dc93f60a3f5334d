// The baseline of the whole-process start-up benchmark: a Qt Widgets program that shows one empty
// window, with the same probe as the client.
#include "StartupProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto* window = new QWidget();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(900, 720);
    window->show();
    StartupProbe::armAfterShow(window);
    return app.exec();
}
