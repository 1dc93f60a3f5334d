#include "StartLinkArgument.h"

#include <string.h> // explicit_bzero, strlen

namespace {
QString& behalten()
{
    static QString link;
    return link;
}
}

void StartLinkArgument::nimmAus(int argc, char** argv)
{
    if (argc < 2 || !argv || !argv[1])
        return;
    behalten() = QString::fromLocal8Bit(argv[1]);
    // Not optimised away, though nothing of this program reads the bytes again.
    explicit_bzero(argv[1], strlen(argv[1]));
}

QString StartLinkArgument::nimm()
{
    QString link;
    link.swap(behalten());
    return link;
}
