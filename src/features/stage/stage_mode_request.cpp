#include "features/stage/stage_mode_request.h"

#include "living/kit/privacy_filter.h"

namespace velkin {

void writeStageModeRefusal(ReplyWriter& w, std::string_view reason) {
  writePartnerV07JSON(w, 400, {{"ok", false}, {"reason", reason}});
}

}  // namespace velkin
