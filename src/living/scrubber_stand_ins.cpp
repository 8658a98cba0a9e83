#include "living/scrubber_stand_ins.h"

namespace velkin {

Json scrubPartnerV02CommonGround(const Json& /*doc*/) { return nullptr; }

}  // namespace velkin
