// Steps of the run that this release does not perform: the photo upload, the day dump and the
// planning synchronisation (see the README). Each is called at its place in the run and does
// nothing, so the run's order, waits and reports hold.

#include "TDatenAusCloudThread.h"

void TDatenAusCloudThread::LadeFotosHoch() {}
void TDatenAusCloudThread::TagesDumpHochladen() {}

// Without the planning download the local version counts as current.
int TDatenAusCloudThread::PlanungGibServerVersion() { return 0; }
void TDatenAusCloudThread::PlanungLaden() {}
void TDatenAusCloudThread::PlanungTeamsHochladen() {}
void TDatenAusCloudThread::PlanungTeamsEntfernen() {}
void TDatenAusCloudThread::PlanungHochladen() {}
void TDatenAusCloudThread::PlanungEntferneNichtMehrAufServer() {}
void TDatenAusCloudThread::PlanungVersionErhoehen() {}
void TDatenAusCloudThread::PlanungLadeTeamErlaubnis() {}
