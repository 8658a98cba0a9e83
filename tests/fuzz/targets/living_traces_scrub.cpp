// The room's scrubber (scrubPartnerV08LivingTraces), on two kinds of input:
//  - input that starts with "{" is a day-service document, decoded as the phone client decodes a
//    reply (parseJson, with its nesting limit). Holds: the view is stamped, and its boundary states
//    hold only their four members with a withheld count for PRIVATE and UNAVAILABLE zones.
//  - any other input drives the room generator (support/living_traces_rooms.h), which decides by
//    its own rule what the partner may not see. Holds, besides the above: no withheld zone or
//    object is left and every other one is; no string or member name of the matter space outside
//    its boundary states names a hidden id, however deep; no member name is subject-private.
#include "fuzz_target.h"

#include "features/traces/view/living_traces_scrub.h"
#include "support/living_traces_rooms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  if (text.starts_with('{')) {
    const Result<Json> document = parseJson(text);
    if (!document.ok()) return 0;
    const std::string fault = livingTracesViewFault(scrubPartnerV08LivingTraces(*document));
    FUZZ_CHECK(fault.empty(), "{} for {}", fault, fuzz::excerpt(text));
    return 0;
  }
  const GeneratedRoom room = generateLivingTracesRoom({data, size});
  const std::string fault = livingTracesRoomFault(room, scrubPartnerV08LivingTraces(room.document));
  FUZZ_CHECK(fault.empty(), "{} in {}", fault, room.document.dump());
  return 0;
}
