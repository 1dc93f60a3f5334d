#pragma once
#include "platform/os/ExeVersion.h"

// The version record of a program file; throws std::runtime_error when the file has none.
TEXEVersionData GetEXEVersionData(const QString& fileName);
