// The restart helper: no window, no event loop; see RestartHelper.h.

#include "RestartHelper.h"

#include <QStringList>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return RestartHelper::Run(args);
}
