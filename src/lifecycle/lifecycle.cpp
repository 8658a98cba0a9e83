#include "lifecycle/lifecycle.h"

namespace velkin {

Lifecycle::Lifecycle(std::chrono::milliseconds installStepLimit, std::string updateManifest)
    : installStepLimit_(installStepLimit), updateManifest_(std::move(updateManifest)) {}

Lifecycle::~Lifecycle() {
  stopping_ = true;
  tasks_.joinAll();
}

}  // namespace velkin
