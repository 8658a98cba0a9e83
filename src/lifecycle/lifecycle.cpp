#include "lifecycle/lifecycle.h"

namespace velkin {

Lifecycle::Lifecycle(std::chrono::milliseconds installStepLimit) : installStepLimit_(installStepLimit) {}

}  // namespace velkin
