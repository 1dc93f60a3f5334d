/*
 * Storage for UpdaterTest's suite-wide CA and signing keys.
 */
#include "UpdaterFixture.h"

TestCa* UpdaterTest::ca = nullptr;
TestKeys* UpdaterTest::keys = nullptr;
