// Deciding the conditions. Arrives with the version reader; until then every condition stays undecided.
#include "app/vormlift_app.h"

namespace vormlift {

void CVormliftApp::EvaluateConditions() {}

}  // namespace vormlift
