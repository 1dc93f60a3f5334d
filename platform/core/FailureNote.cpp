/*
 * Per-thread count and latest reason, which FailureWatch compares against its starting count.
 */
#include "FailureNote.h"

namespace {
thread_local std::uint64_t t_count = 0;
thread_local QString t_latest;
}

void FailureNote::note(const QString& reason)
{
    ++t_count;
    t_latest = reason;
}

std::uint64_t FailureNote::count()
{
    return t_count;
}

QString FailureNote::latest()
{
    return t_latest;
}
