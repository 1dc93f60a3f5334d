#pragma once
// The start link the program is given as its first argument carries the tenant's and the user's
// passwords, and every user of the machine may read a process's command line
// (/proc/<pid>/cmdline). Taken once at the start, it is overwritten in the process's own argument
// memory, so the command line no longer shows it; only for the moment before is it visible.

#include <QString>

namespace StartLinkArgument {

// Keeps the first argument (argv as Qt left it, its own options taken out) and overwrites its
// bytes with zeros.
void nimmAus(int argc, char** argv);

// The argument kept, once: every later call, and a program that kept none, gets an empty text.
QString nimm();

}
