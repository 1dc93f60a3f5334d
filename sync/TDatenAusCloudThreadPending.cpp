// Steps of the run whose work is not built yet. Each is called at its place in the run and does
// nothing, so the run's order, waits and reports already hold; the planning follows later.

#include "TDatenAusCloudThread.h"


// Without the planning download the local version counts as current.
int TDatenAusCloudThread::PlanungGibServerVersion() { return 0; }
void TDatenAusCloudThread::PlanungLaden() {}
void TDatenAusCloudThread::PlanungTeamsHochladen() {}
void TDatenAusCloudThread::PlanungTeamsEntfernen() {}
void TDatenAusCloudThread::PlanungHochladen() {}
void TDatenAusCloudThread::PlanungEntferneNichtMehrAufServer() {}
void TDatenAusCloudThread::PlanungVersionErhoehen() {}
void TDatenAusCloudThread::PlanungLadeTeamErlaubnis() {}
