// A small program with a version record: when started it appends its own file version and its
// arguments, one a line, to the file named by MORAVEL_STARTED_LOG, then ends.

#include "platform/os/ExeVersion.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* log = std::getenv("MORAVEL_STARTED_LOG");
    if (!log)
        return 0;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string version = "?";
    if (n > 0) {
        self[n] = 0;
        const auto record = ExeVersion::readRecord(QString::fromLocal8Bit(self));
        if (record && record->count(QStringLiteral("FileVersion")))
            version = record->at(QStringLiteral("FileVersion")).toStdString();
    }
    std::ofstream out(log, std::ios::app);
    out << "version=" << version << '\n';
    for (int i = 1; i < argc; ++i)
        out << "arg=" << argv[i] << '\n';
    return 0;
}
