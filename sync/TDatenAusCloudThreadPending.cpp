// Steps of the run whose work is not built yet. Each is called at its place in the run and does
// nothing, so the run's order, waits and reports already hold; the photo upload and the day dump
// follow later.

#include "TDatenAusCloudThread.h"

void TDatenAusCloudThread::LadeFotosHoch() {}
void TDatenAusCloudThread::TagesDumpHochladen() {}

