/*
 * Turns the JSON body of a partner's living-agency request into the fields sent on, with one
 * builder function for each action name. A builder wraps the body in AgencyFields, runs checks
 * that carry the field name, its limits and an error code, and hands back result(). The action
 * table ties names to builders, and the route object joins that table with the phone path, the key
 * prefix and the scrubbers for what comes back. The options of a new blind choice take a longer
 * way, through cleanOption one by one with a shared set of ids.
 */
#include "features/town/living_agency_route.h"

#include <array>
#include <set>
#include <string>

#include "common/text.h"
#include "features/town/agency_scrubbers.h"
#include "living/kit/phone_paths.h"
#include "living/kit/proxy_kit.h"

namespace velkin {

namespace {

// Goes with fields an action cannot do without. A message or argument that is there but breaks its
// length limits is reported with kInvalid instead.
constexpr std::string_view kMissing = "MISSING_REQUIRED_FIELDS";
constexpr std::string_view kInvalid = "INVALID_FIELDS";
constexpr std::size_t kMinOptions = 2;
constexpr std::size_t kMaxOptions = 6;

// One option of a new blind choice, with the ids of the options before it.
std::optional<Json> cleanOption(const Json& option, std::set<std::string>& ids) {
  // A bare string stays a string and is not wrapped in an object, so a cleaned list may mix both
  // forms. It has no id and leaves the set alone.
  if (option.is_string()) {
    std::optional<std::string> label = v08CleanRequiredStr(option, 1, 80);
    return label ? std::optional<Json>(*label) : std::nullopt;
  }
  if (!option.is_object()) return std::nullopt;
  Json out = Json::object();
  if (const Json* id = v09FirstPresent(option, {"option_id", "id"})) {
    const IDToken token = v09CleanIDToken(id, true);
    // The reserved word is compared in upper case, so "undecided" is refused too. The insert comes
    // last, so only a usable id enters the set, and a false result from it means an earlier option
    // already took that id.
    if (!token.ok || toUpperUnicode(token.text) == "UNDECIDED" || !ids.insert(token.text).second) return std::nullopt;
    out["option_id"] = token.text;
  }
  const Json* label = v09FirstPresent(option, {"label_cn", "label", "title_cn"});
  std::optional<std::string> labelText = label != nullptr ? v08CleanRequiredStr(*label, 1, 80) : std::nullopt;
  // An id alone is not enough: an object without a usable label refuses the option.
  if (!labelText) return std::nullopt;
  out["label_cn"] = *labelText;
  if (const Json* note = v09FirstPresent(option, {"note_cn", "note"})) {
    OptionalText noteText = v08CleanOptionalStr(*note, 160);
    // A note that breaks its limit refuses the whole option, while one that cleans to nothing is
    // merely left out.
    if (!noteText.ok) return std::nullopt;
    if (noteText.present) out["note_cn"] = noteText.text;
  }
  return out;
}

AgencyBuild openBlindChoice(const Json& body) {
  AgencyFields f(body);
  f.requiredText("topic_cn", 2, 120, kMissing);
  if (std::optional<Json> options = v09CleanBlindChoiceOptions(f.member("options"))) {
    f.send("options", std::move(*options));
  } else {
    // Absent, too few, too many or malformed options all end here, because the cleaner returns
    // nothing for each of them.
    f.fail(400, "INVALID_OPTIONS");
  }
  f.optionalText("prompt_cn", 240, kInvalid)
      .idToken("choice_id", false, kInvalid)
      .optionalText("context_ref", 160, kInvalid);
  return f.result();
}

// The option the partner picked: every id given under one of the three names must be a token (or
// blank) and all of them the same; "UNDECIDED" is a choice too.
std::optional<std::string> selectedOption(const AgencyFields& f) {
  std::string selected;
  for (const std::string_view key : {"selected_choice_id", "partner_choice_id", "option_id"}) {
    const IDToken id = v09CleanIDToken(f.member(key), false);
    // A malformed id under one name refuses the choice even when another name holds a good one.
    if (!id.ok) return std::nullopt;
    if (!id.present) continue;
    // With "a" under selected_choice_id and "a" under option_id the result is "a"; with "a" and
    // "b" there is none.
    if (!selected.empty() && selected != id.text) return std::nullopt;
    selected = id.text;
  }
  if (selected.empty()) return std::nullopt;
  return selected;
}

AgencyBuild submitBlindChoice(const Json& body) {
  AgencyFields f(body);
  f.idToken("choice_id", true, kMissing);
  if (std::optional<std::string> selected = selectedOption(f)) {
    f.send("selected_choice_id", std::move(*selected));
  } else {
    f.fail(400, "INVALID_OPTION_ID");
  }
  // Whichever of the two names the page used, the reason is sent as partner_reason_cn.
  f.optionalText(f.firstOf({"partner_reason_cn", "reason_cn"}), 240, kInvalid, "partner_reason_cn");
  return f.result();
}

AgencyBuild discussBlindChoice(const Json& body) {
  AgencyFields f(body);
  const Json* message = f.firstOf({"message_cn", "note_cn", "argument_cn"});
  // The presence test precedes the length test so that an absent message is reported as missing
  // and a one-character message as invalid.
  f.idToken("choice_id", true, kMissing)
      .present(message, kMissing)
      .requiredText(message, 2, 300, kInvalid, "message_cn")
      .optionalText("evidence_ref", 160, kInvalid)
      .optionalBool("insists_on_partner_choice", kInvalid);
  return f.result();
}

AgencyBuild persuadeStance(const Json& body) {
  AgencyFields f(body);
  std::array<bool, 3> pressure{};
  f.flag("tone_pressure", kInvalid, &pressure[0])
      .flag("demand_agree", kInvalid, &pressure[1])
      .flag("promote_to_formed", kInvalid, &pressure[2]);
  // One true flag among the three is enough, however good the argument is.
  if (pressure[0] || pressure[1] || pressure[2]) f.fail(409, "COERCION_NOT_PERSUASION");
  const Json* argument = f.firstOf({"partner_argument_cn", "argument_cn"});
  f.idToken("stance_id", true, kMissing)
      .present(argument, kMissing)
      .requiredText(argument, 2, 300, kInvalid, "partner_argument_cn")
      .optionalText("evidence_ref", 160, kInvalid);
  return f.result();
}

AgencyBuild registerUnformedTopic(const Json& body) {
  AgencyFields f(body);
  bool shared = false;
  f.requiredText("topic_cn", 2, 120, kMissing)
      .idToken("stance_id", false, kInvalid)
      .idToken("topic_key", false, kInvalid)
      .optionalText("prompt_cn", 240, kInvalid)
      .optionalText("stance_summary_cn", 200, kInvalid)
      .flag("shared_with_partner", kInvalid, &shared);
  // A topic the partner raises is always one the partner may see, whatever the page sent.
  if (f.member("shared_with_partner") != nullptr) f.send("shared_with_partner", true);
  return f.result();
}

// The size is written by hand: one row more than it says does not compile, and one row fewer
// leaves an empty row at the end.
constexpr std::array<AgencyAction, 5> kLivingAgencyActions = {{
    {"open_blind_choice", openBlindChoice},
    {"partner_submit_blind_choice", submitBlindChoice},
    {"partner_discuss_blind_choice", discussBlindChoice},
    {"partner_persuade_stance", persuadeStance},
    {"register_unformed_topic", registerUnformedTopic},
}};

}  // namespace

// The route is built on the first call and lives until the program ends, so callers may keep the
// reference.
const AgencyRoute& v09LivingAgencyRoute() {
  static const AgencyRoute route{
      .pattern = "/api/v09/living-agency",
      .phonePath = kV09LivingAgencyPath,
      .keyPrefix = "desk-v09-la",
      .form = {.kind = "living_agency",
               .schema = "phone.v09.living_agency.v1",
               .unavailable = "真立场、共同选择与旧物新用模块暂未连接",
               .scrub = scrubPartnerV09LivingAgency,
               .receiptScrub = v09ScrubLivingAgencyReceipt},
      .actions = kLivingAgencyActions,
      .takesExpectedRevision = true,
  };
  return route;
}

std::optional<Json> v09CleanBlindChoiceOptions(const Json* value) {
  // The null test must stay first, since the later ones read through the pointer.
  if (value == nullptr || !value->is_array() || value->size() < kMinOptions || value->size() > kMaxOptions) {
    return std::nullopt;
  }
  Json options = Json::array();
  std::set<std::string> ids;
  for (const Json& option : *value) {
    std::optional<Json> cleaned = cleanOption(option, ids);
    // One bad option refuses the list instead of being dropped, so a list that passes has as many
    // elements as came in, in the same order.
    if (!cleaned) return std::nullopt;
    options.push_back(std::move(*cleaned));
  }
  return options;
}

}  // namespace velkin
