/*
 * Checks the body of three partner actions and builds what is sent upstream for each. Every action
 * has one function that runs the body through an AgencyFields object, which collects accepted
 * fields or a refusal, and ends in result(). The route object at the end ties these functions to
 * the path, the key prefix and the scrubbers for the replies. The common agency flow works from
 * that object; nothing here talks to the phone service.
 */
#include "features/town/world_commitments_route.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/text.h"
#include "features/town/agency_scrubbers.h"
#include "living/kit/phone_paths.h"

namespace velkin {

namespace {

constexpr std::string_view kMissing = "MISSING_REQUIRED_FIELDS";
constexpr std::string_view kInvalid = "INVALID_FIELDS";
constexpr std::string_view kDefaultTrigger = "OPERATOR_RESTOCK";

// Lower-case, because worldContext looks a key up after trimming and lower-casing it.
constexpr auto kWorldContextKeys = std::to_array<std::string_view>({
    "world_id",
    "theme",
    "seed",
    "season",
    "solar_term",
    "weather",
    "store_id",
    "store_name",
    "allowed_templates",
    "existing_item_names",
    "public_placed_orders_only",
});

// The title, required under one of its names and sent as title_cn.
AgencyFields& title(AgencyFields& f, std::initializer_list<std::string_view> aliases) {
  // The alias is chosen once and both checks judge that same member, so an absent title gives
  // kMissing and a text outside 1 to 120 gives kInvalid, whichever name the client used.
  const Json* given = f.firstOf(aliases);
  return f.present(given, kMissing).requiredText(given, 1, 120, kInvalid, "title_cn");
}

AgencyFields& weather(AgencyFields& f) {
  // Either weather name is accepted, but it goes upstream as current_weather only.
  return f.optionalBool("weather_sensitive", kInvalid)
      .optionalText(f.firstOf({"current_weather", "weather"}), 40, kInvalid, "current_weather");
}

// Only the title is required; the other fields are checked when the client gives them.
AgencyBuild placeReservation(const Json& body) {
  AgencyFields f(body);
  title(f, {"title_cn", "item_name_cn", "title"})
      .optionalText("venue_id", 64, kInvalid)
      .optionalText("npc_id", 64, kInvalid)
      .optionalText("item_id", 128, kInvalid)
      .optionalText("source_ref", 128, kInvalid)
      .optionalText("hold_until_at", 48, kInvalid)
      .idToken("commitment_id", false, kInvalid)
      .optionalText(f.firstOf({"arrival_due_at", "due_at"}), 48, kInvalid, "arrival_due_at")
      .optionalNumber("arrival_in_hours", 0.01, 720, kInvalid)
      .optionalInt("hold_hours", 1, 720, kInvalid);
  weather(f).optionalObject("catalog_item_spec", kInvalid);
  return f.result();
}

AgencyBuild proposeAppointment(const Json& body) {
  AgencyFields f(body);
  // Looked up before the chain because two checks need it: presence, then a length of 8 to 48. The
  // end of the window is optional.
  const Json* start = f.firstOf({"window_start_at", "start_at"});
  title(f, {"title_cn", "title"})
      .present(start, kMissing)
      .requiredText(start, 8, 48, kInvalid, "window_start_at")
      .optionalText(f.firstOf({"window_end_at", "end_at"}), 48, kInvalid, "window_end_at")
      .optionalText("venue_id", 64, kInvalid)
      .optionalText("npc_id", 64, kInvalid)
      .optionalText("source_ref", 128, kInvalid)
      .optionalText("indoor_fallback_venue_id", 64, kInvalid)
      .idToken("commitment_id", false, kInvalid);
  weather(f);
  return f.result();
}

// "offline" when absent; otherwise exactly "offline" or "llm" (no padding, lower case).
std::optional<std::string> generationMode(const AgencyFields& f) {
  // An empty optional means a refused value, not an absent one; absence already has its answer,
  // "offline".
  const Json* mode = f.member("generation_mode");
  if (mode == nullptr) return "offline";
  if (!mode->is_string()) return std::nullopt;
  const std::string& text = mode->get_ref<const std::string&>();
  if (text != "offline" && text != "llm") return std::nullopt;
  return text;
}

// world_context under lower-cased keys, each one of the allowed; values as they came.
void worldContext(AgencyFields& f) {
  const Json* context = f.member("world_context");
  // After an earlier refusal, such as a bad store_id, the context is not examined.
  if (f.failed() || context == nullptr) return;
  if (!context->is_object()) {
    f.fail(400, kInvalid);
    return;
  }
  Json cleaned = Json::object();
  for (const auto& [key, value] : context->items()) {
    std::string name = toLowerUnicode(trimSpace(key));
    // One unknown key refuses the whole request instead of being skipped, and the reply names it
    // in its cleaned form: " Foo" is reported as "foo".
    if (!v09IsWorldContextKey(name)) {
      f.fail(400, "FORBIDDEN_CLIENT_KEY", Json{{"field", std::move(name)}});
      return;
    }
    // Keys that differ only in case or padding, such as "Theme" and "theme", fall together here,
    // and the one visited last wins.
    cleaned[name] = value;
  }
  f.send("world_context", std::move(cleaned));
}

AgencyBuild generateShopArrivals(const Json& body) {
  AgencyFields f(body);
  f.requiredText("store_id", 1, 64, "INVALID_STORE_ID");
  const std::optional<std::string> mode = generationMode(f);
  if (mode) {
    // An absent mode is sent as an explicit "offline".
    f.send("generation_mode", *mode);
  } else {
    f.fail(400, "INVALID_GENERATION_MODE");
  }
  // The client's own reason has to be read before sendIfMissing, which fills in the default only
  // where none was sent.
  f.optionalText("trigger_reason", 64, kInvalid)
      .sendIfMissing("trigger_reason", kDefaultTrigger)
      .optionalBool("force_cooldown_bypass", kInvalid);
  worldContext(f);
  // An empty optional compares unequal to "llm", so a refused mode gives false here. True asks for
  // the longer time limit.
  return f.result(mode == "llm");
}

// The names are the action values a client sends; a new action needs a row here as well as its
// function.
constexpr std::array<AgencyAction, 3> kWorldCommitmentsActions = {{
    {"place_partner_reservation", placeReservation},
    {"propose_shared_appointment", proposeAppointment},
    {"operator_generate_shop_arrivals", generateShopArrivals},
}};

}  // namespace

const AgencyRoute& v09WorldCommitmentsRoute() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // reference.
  static const AgencyRoute route{
      .pattern = "/api/v09/world-commitments",
      .phonePath = kV09WorldCommitmentsPath,
      .keyPrefix = "desk-v09-wc",
      .form = {.kind = "world_commitments",
               .schema = "phone.v09.world_commitments.v1",
               .unavailable = "街角上新与街坊约定模块暂未连接",
               .scrub = scrubPartnerV09WorldCommitments,
               .receiptScrub = v09ScrubWorldCommitmentsReceipt},
      .actions = kWorldCommitmentsActions,
  };
  return route;
}

bool v09IsWorldContextKey(std::string_view key) {
  // The comparison is exact; callers must trim and lower-case the key first, as worldContext does.
  return std::find(kWorldContextKeys.begin(), kWorldContextKeys.end(), key) != kWorldContextKeys.end();
}

}  // namespace velkin
