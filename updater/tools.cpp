/*
 * Passes the version lookup straight through to ExeVersion.
 */
#include "tools.h"

TEXEVersionData GetEXEVersionData(const QString& fileName) { return ExeVersion::readVersionData(fileName); }
