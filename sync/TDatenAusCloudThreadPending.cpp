// Steps of the run that this release does not perform: the photo upload and the day dump (see the
// README). Each is called at its place in the run and does nothing, so the run's order, waits and
// reports hold.

#include "TDatenAusCloudThread.h"

void TDatenAusCloudThread::LadeFotosHoch() {}
void TDatenAusCloudThread::TagesDumpHochladen() {}

