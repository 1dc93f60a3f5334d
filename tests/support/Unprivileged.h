#pragma once
// Runs the part of a test where file modes count as an ordinary user would meet them. Root reads
// and writes whatever the modes say, and CI runs as root: there a child process gives `folder`
// (the test's own temporary folder, recursively) to the unprivileged user "nobody", drops to it
// and runs the body; what fails in the child is printed by the child and fails the test. Run by
// an ordinary user, the body runs in this process. The body must not rely on threads of this
// process (a child has only the one that forked).

#include <QString>
#include <functional>

namespace Unprivileged {
void run(const QString& folder, const std::function<void()>& body);
}
