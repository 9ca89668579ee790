// Carrying out one job. The steps arrive with the job runner; until then a selected job does nothing.
#include "app/vormlift_app.h"

namespace vormlift {

void CVormliftApp::RunJob(CVormlift* job) { (void)job; }

}  // namespace vormlift
