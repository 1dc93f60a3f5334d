/*
 * As root, a forked child gives the folder to the unprivileged user, drops to it and runs the
 * body, and the parent fails the test unless the child exits with 0; otherwise the body runs in
 * place.
 */
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// nftw passes its callback no user data, so the ids reach giveOne through these.
uid_t g_uid = 0;
gid_t g_gid = 0;

int giveOne(const char* path, const struct stat*, int, struct FTW*)
{
    // lchown changes a link itself, and FTW_PHYS keeps the walk from following links.
    return ::lchown(path, g_uid, g_gid) == 0 ? 0 : -1;
}

// Every folder above must let others pass, or the unprivileged user cannot reach the folder.
bool reachableByOthers(const QString& folder)
{
    for (QDir d = QFileInfo(folder).absoluteDir(); ; d.cdUp()) {
        struct stat st {};
        if (::stat(QFile::encodeName(d.absolutePath()).constData(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (d.isRoot())
            return true;
    }
}

}

void Unprivileged::run(const QString& folder, const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    const passwd* pw = ::getpwnam("nobody");
    // 65534 is used when no "nobody" entry exists.
    g_uid = pw ? pw->pw_uid : 65534;
    g_gid = pw ? pw->pw_gid : 65534;
    if (!reachableByOthers(folder))
        GTEST_SKIP() << "the unprivileged user cannot reach " << folder.toStdString() << " (set TMPDIR to a folder others may pass)";
    // Flushed before fork, or output still buffered would be written by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
        // The files made as root since the last run are given away too.
        const QByteArray path = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
        // Ownership changes need root, and the groups must be set before the user id, since after
        // that they can no longer be changed.
        if (::nftw(path.constData(), giveOne, 16, FTW_PHYS) != 0 || ::setgroups(0, nullptr) != 0
            || ::setresgid(g_gid, g_gid, g_gid) != 0 || ::setresuid(g_uid, g_uid, g_uid) != 0) {
            std::fprintf(stderr, "could not become the unprivileged user\n");
            _exit(3);
        }
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // No destructor of the parent's objects runs here: _exit, not exit.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    // Waits again when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run as an unprivileged user failed (its messages are above), status " << status;
}
