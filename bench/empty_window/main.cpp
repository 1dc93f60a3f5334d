// The baselines of the whole-process start-up benchmark: a Qt Widgets program that shows one empty
// window, with the same probe as the client; built a second time as bench_text_window, whose
// window shows one line of text. The empty window never asks for a font before its first paint,
// so it loads no font database and draws no glyph: the text window is the same program paying
// what any window with text pays for its first text.
#include "StartupProbe.h"

#include <QApplication>
#include <QWidget>
#ifdef MORAVEL_BENCH_TEXT_WINDOW
#include <QLabel>
#include <QVBoxLayout>
#endif

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto* window = new QWidget();
    window->setAttribute(Qt::WA_DeleteOnClose);
#ifdef MORAVEL_BENCH_TEXT_WINDOW
    (new QVBoxLayout(window))->addWidget(new QLabel(QStringLiteral("Benutzerdaten bitte angeben..."), window));
#endif
    window->resize(900, 720);
    window->show();
    StartupProbe::armAfterShow(window);
    return app.exec();
}
