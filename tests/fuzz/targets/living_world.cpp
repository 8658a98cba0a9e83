// The living world's walks and payload builders: a day-service document through the privacy walk,
// a partner body through the raw-text guard and through each of the three builders under every
// action they know (and under the body's own "action").
//
// Holds: the walk leaves no dropped key at any level and no list element that an object's own
// sharing flag withholds, keeps every other member under its key, and walking its result again
// changes nothing; a builder either refuses with {ok: false, error, reason} (403 only for the
// companion's own actions, reason_code only with RAW_TEXT_FORBIDDEN) or sends `action` (the action
// trimmed), its family's `operation_key` and only the keys that action lists, with carton items of
// exactly their two texts, whole numbers as integers and a crumpled draft that names where it went
// and nothing of its text.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/town/home_craft_payload.h"
#include "features/town/inner_spark_payload.h"
#include "features/town/living_town_payload.h"
#include "features/town/living_world_privacy.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velkin {
namespace {

using KeySets = std::map<std::string, std::set<std::string>>;

struct Family {
  V05PayloadBuilder build;
  std::string keyPrefix;
  KeySets actions;  // what each action may send besides action and operation_key
};

const std::vector<Family>& families() {
  static const std::vector<Family> list = {
      {buildV05LivingTownPartnerPayload,
       "op_v05lt_",
       {{"claim_surplus_bag", {}},
        {"visit_third_space", {"spot_id", "garment_name_cn", "note_cn"}},
        {"log_neighbor_favor", {"regular_id", "favor_kind", "note_cn"}},
        {"leave_drifting_book", {"book_title", "slip_note_cn", "spot_id"}},
        {"greet_or_feed_kitten", {"interaction_kind", "spot_id", "nickname", "note_cn"}},
        {"invite_walk_together", {"target_spot_id", "bringing_umbrella", "companion_note"}},
        {"move_partner_to_spot",
         {"target_spot_id", "bringing_umbrella", "carried_heavy_count", "companion_note", "carried_kind"}},
        {"post_bulletin_followup", {"followup_cn", "notice_id", "title_cn"}},
        {"borrow_or_annotate_drifting_book", {"book_id", "op", "margin_note_cn"}},
        {"advance_town_pulse", {}}}},
      {buildV05InnerSparkPartnerPayload,
       "op_v05is_",
       {{"tuck_page_note", {"book_title", "target_page", "note_text", "item_kind", "total_pages", "current_page"}},
        {"respond_to_desire", {"desire_id", "partner_note"}},
        {"sketch_window_frost", {"text", "weather", "temp_c", "humidity_hint", "window_misty"}},
        {"advance_reading_page", {"book_title", "new_page", "total_pages"}},
        {"trigger_object_chemistry", {"kind", "params"}},
        {"keep_or_share_dream", {}}}},
      {buildV05HomeCraftPartnerPayload,
       "op_v05hc_",
       {{"log_object_patina_or_repair", {"object_id", "event_kind", "note_cn"}},
        {"propose_arrangement_change", {"object_id", "target_zone", "reason_cn"}},
        {"resolve_arrangement_compromise", {"proposal_id", "decision", "compromise_zone", "note_cn"}},
        {"pack_moving_carton", {"origin_town_cn", "items"}},
        {"unpack_carton_item", {"carton_id", "item_id", "target_zone", "settle_note_cn"}},
        {"mint_parallel_postcard", {"greeting_cn", "sender_label_cn", "town_name_cn"}},
        {"import_parallel_postcard", {"png_base64", "from_friend_note_cn"}},
        {"signal_crumpled_draft", {"disposal_kind"}}}},
  };
  return list;
}

std::string normalised(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

bool withheld(const Json& element) {
  const auto isFalse = [&element](const char* key) {
    const auto it = element.find(key);
    return it != element.end() && it->is_boolean() && !it->get<bool>();
  };
  return element.is_object() && (isFalse("shared") || isFalse("shared_with_partner"));
}

// Walks the input and its walked copy side by side: the copy holds exactly the input's members
// that are not dropped and the input's list elements that are not withheld, in order.
void checkWalked(const Json& in, const Json& out) {
  if (in.is_object()) {
    FUZZ_CHECK(out.is_object(), "an object became {}", out.type_name());
    std::size_t kept = 0;
    for (const auto& [key, member] : in.items()) {
      const bool dropped = std::count(kV05DroppedKeys.begin(), kV05DroppedKeys.end(), normalised(key)) > 0;
      FUZZ_CHECK(out.contains(key) != dropped, "the member {} was {}", fuzz::excerpt(key), dropped ? "kept" : "lost");
      if (dropped) continue;
      ++kept;
      checkWalked(member, out.at(key));
    }
    FUZZ_CHECK(out.size() == kept, "the walk added members");
    return;
  }
  if (in.is_array()) {
    FUZZ_CHECK(out.is_array(), "a list became {}", out.type_name());
    std::size_t next = 0;
    for (const Json& element : in) {
      if (withheld(element)) continue;
      FUZZ_CHECK(next < out.size(), "a shared element was lost");
      checkWalked(element, out.at(next++));
    }
    FUZZ_CHECK(next == out.size(), "the walk kept a withheld element");
    return;
  }
  FUZZ_CHECK(in == out, "the value {} changed", fuzz::excerpt(in.dump()));
}

void checkRefusal(const V05Payload& got, const std::string& action) {
  const int status = got.refusal->status;
  const Json reply = got.refusal->reply();
  FUZZ_CHECK(status == 400 || status == 403, "{} refused with {}", action, status);
  FUZZ_CHECK(reply.value("ok", true) == false, "{} refused without ok false", action);
  const std::string error = reply.value("error", "");
  FUZZ_CHECK((status == 403) == (error == "FORBIDDEN_PARTNER_ACTION"), "{} refused 403 as {}", action, error);
  FUZZ_CHECK(reply.contains("reason_code") == (error == "RAW_TEXT_FORBIDDEN"), "{}: reason_code with {}", action,
             error);
  const std::set<std::string> codes = {"FORBIDDEN_PARTNER_ACTION", "UNSUPPORTED_ACTION", "INVALID_FIELDS",
                                       "RAW_TEXT_FORBIDDEN"};
  FUZZ_CHECK(codes.count(error) == 1, "{} refused as {}", action, error);
}

void checkBuilt(const Family& family, const V05Payload& got, const std::string& action, const Json& body) {
  const Json& up = got.upstream;
  const std::string name = trimmed(action);
  FUZZ_CHECK(up.value("action", "") == name, "{} sent as {}", name, up.value("action", ""));
  FUZZ_CHECK(up.value("operation_key", "").starts_with(family.keyPrefix), "{}: key {}", name, up.value("operation_key", ""));
  const auto allowed = family.actions.find(name);
  FUZZ_CHECK(allowed != family.actions.end(), "the unknown action {} was built", fuzz::excerpt(name));
  for (const auto& [key, value] : up.items()) {
    if (key == "action" || key == "operation_key") continue;
    FUZZ_CHECK(allowed->second.count(key) == 1, "{} sent {}", name, fuzz::excerpt(key));
    FUZZ_CHECK(!value.is_string() || !trimSpace(value.get<std::string>()).empty(), "{} sent a blank {}", name, key);
    FUZZ_CHECK(!value.is_number_float() || key == "temp_c", "{} sent {} as a fraction", name, key);
  }
  if (name == "pack_moving_carton") {
    for (const Json& item : up.at("items")) {
      FUZZ_CHECK(item.size() == 2 && item.at("label_cn").is_string() && item.at("keepsake_note_cn").is_string(),
                 "a carton item sent as {}", fuzz::excerpt(item.dump()));
    }
  }
  if (name == "signal_crumpled_draft") {
    FUZZ_CHECK(!v05HasForbiddenRawTextKeyDepth(body, 0), "a draft body with raw text was built");
    const std::string kind = up.value("disposal_kind", "");
    FUZZ_CHECK(kind == "wastebasket" || kind == "winter_hearth", "a draft went to {}", fuzz::excerpt(kind));
  }
}

void checkBuilders(const Json& body) {
  const SystemTime now = std::chrono::system_clock::now();
  for (const Family& family : families()) {
    std::vector<std::string> actions;
    for (const auto& [action, keys] : family.actions) actions.push_back(action);
    if (const auto own = body.find("action"); own != body.end() && own->is_string()) actions.push_back(*own);
    for (const std::string& action : actions) {
      const V05Payload got = family.build(action, body, now);
      if (got.refused()) {
        checkRefusal(got, action);
      } else {
        checkBuilt(family, got, action, body);
      }
    }
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok()) return 0;
  const Json walked = v05DeepSanitize(*doc);
  checkWalked(*doc, walked);
  FUZZ_CHECK(v05DeepSanitize(walked) == walked, "walking twice changed the document");
  v05HasForbiddenRawTextKeyDepth(*doc, 0);
  if (doc->is_object()) checkBuilders(*doc);
  return 0;
}
