// The room stage's two files in the app-data folder as another program or a crash may have left
// them: the ink dial (inkDialFileMode) and the paper-lot log (decodePaperLots).
//
// Holds: a mode read from a file is one of the three, trimmed; a log that decodes gives draws
// that write out (the log's own record form) and read back as the same draws.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/record_decode.h"
#include "features/stage/ink_dial.h"
#include "features/stage/paper_lots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view bytes = fuzz::asText(data, size);
  if (const auto mode = inkDialFileMode(bytes)) {
    FUZZ_CHECK(inkDialBudgetMode(*mode).has_value(), "unknown mode {} from {}", *mode, fuzz::excerpt(bytes));
  }
  const auto draws = decodePaperLots(bytes);
  if (!draws) return 0;
  OrderedJson list = OrderedJson::array();
  for (const V05PaperLotEntry& entry : *draws) list.push_back(recordJson(entry));
  const std::string written = dumpJson(OrderedJson{{"draws", list}}, 2);
  const auto back = decodePaperLots(written);
  FUZZ_CHECK(back && back->size() == draws->size(), "{} draws do not read back from {}", draws->size(),
             fuzz::excerpt(bytes));
  for (std::size_t i = 0; i < draws->size(); ++i) {
    FUZZ_CHECK(recordJson((*back)[i]) == recordJson((*draws)[i]), "draw {} changed on the way back", i);
  }
  return 0;
}
