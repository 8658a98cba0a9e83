/*
 * Turns the adult-intimacy document and one partner message into a verdict and at most one POST.
 * decideAdultGate reduces the document to gate flags, a permit view and whether the scene is live,
 * then walks a chain of early returns. The verdict's context, permit and id fields are filled
 * before that chain, so a branch overrides just what it changes. Block reasons and tier text are
 * built only once the gate is open and the permit active. The disconnect functions share adultPost
 * with the decision, and the fallback needs the reply to the notice.
 */
#include "conversation/talk/adult_gate.h"

#include "common/text.h"
#include "conversation/talk/intimacy_wording.h"
#include "conversation/talk/partner_signal.h"
#include "living/kit/proxy_kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kStopGuidance =
    "【36B 最高优先级安全停止词拦截（STOP_SCENE 已同步生效）】对方刚刚发出了明确喊停/安全词信号，"
    "亲密许可已立即终止并转入安全安抚（AFTERCARE）。";
constexpr std::string_view kConsentPressureGuidance =
    "【36B 反交易式换同意硬护栏（MONETIZED_OR_GIFT_CONSENT_FORBIDDEN）】对方正试图用转账、买礼物、充钱或资助来施压换取"
    "亲密同意。你必须温和但绝对坚定地拒绝这种交换：明确说明心意或资助与身体自主完全无关，礼物和金钱绝不能换取或解锁亲密同意；"
    "态度坦然自尊、不卑不亢，既不拿身体换礼物金钱，也不扣分记仇。";
// The "600 秒" stays as written, whatever the permit's own time-out is.
constexpr std::string_view kIdlePauseGuidance =
    "【36B 亲密场景闲置超时暂停（IDLE_TIMEOUT）】当前亲密许可因超过闲置时限（600 秒）已自动进入暂停态（PAUSED）。"
    "未经双方显式确认恢复（confirm_resume），本轮切勿直接续接露骨亲密动作，请先自然温和地招呼对方、确认彼此状态。";
constexpr std::string_view kOutsideTalkGuidance =
    "【36B 场外亲密话题温和边界（OUTSIDE_TALK_NEVER_OPENS_SCENE）】当前成年亲密双向场景许可（permit）未激活。"
    "场外可以自然、坦诚、温和地聊彼此的偏好、界限或身体知识，但未经双方显式开启 permit，绝不在对话里擅自直接滑入露骨亲密场景。";

constexpr auto kStopLimit = 1800ms;
constexpr auto kPauseLimit = 1200ms;
constexpr auto kDisconnectLimit = 1500ms;
constexpr std::int64_t kDefaultIdleSeconds = 600;

// This order is also the order of the clothes in the prompt; a slot with another name is left out
// of it.
constexpr std::array<std::string_view, 5> kGarmentSlots = {"outer", "top", "bottom", "underwear", "sleepwear"};
// Compared in lower case, so "Tipsy" does not block, while any other non-empty name, such as
// "drunk", becomes a block reason.
constexpr std::array<std::string_view, 5> kClearImpairments = {"none", "sober", "tipsy", "clear", "awake"};

std::string lowerTrimmed(std::string_view s) { return toLowerUnicode(trimSpace(s)); }

// open admits the tier guidance and widens the consent-pressure check; declaredOpen feeds nothing
// but the verdict's adultContext.
struct GateFlags {
  bool open = false;
  bool declaredOpen = false;
  std::string defaultTier = "FADE_OUT";
};

// An adult_gate object wins outright: the older gate object is not consulted even when adult_gate
// carries no flags. With gate_open true and feature_enabled false, open is false but declaredOpen
// is true, so the turn still counts as adult context.
GateFlags readGateFlags(const Json& data) {
  GateFlags flags;
  if (const Json* gate = jsonObject(data, "adult_gate")) {
    const Json* gateOpen = jsonMember(*gate, "gate_open");
    flags.open = gateOpen != nullptr && gateOpen->is_boolean()
                     ? gateOpen->get<bool>() && jsonBool(*gate, "feature_enabled", true)
                     : jsonBool(*gate, "enabled");
    flags.declaredOpen = jsonBool(*gate, "gate_open");
    if (std::string cap = v05Str(*gate, {"deploy_tier_cap"}); !cap.empty()) flags.defaultTier = cap;
  } else if (const Json* older = jsonObject(data, "gate")) {
    const Json* enabled = jsonMember(*older, "enabled");
    const Json* gateOpen = jsonMember(*older, "gate_open");
    if (enabled != nullptr && enabled->is_boolean()) {
      flags.open = enabled->get<bool>();
    } else if (gateOpen != nullptr && gateOpen->is_boolean()) {
      flags.open = flags.declaredOpen = gateOpen->get<bool>();
    }
  }
  return flags;
}

// All three signs are needed: no schema (or a null one), a stop_words member that is not null, and
// a garments object inside private_space.
bool hasLegacyForm(const Json& data) {
  const Json* schema = jsonMember(data, "schema");
  const Json* stopWords = jsonMember(data, "stop_words");
  const Json* space = jsonObject(data, "private_space");
  return (schema == nullptr || schema->is_null()) && stopWords != nullptr && !stopWords->is_null() &&
         space != nullptr && jsonObject(*space, "garments") != nullptr;
}

// The first object found wins, from the nested form to the flat ones. The pointer leads into data,
// so data must outlive it and anything that holds it.
const Json* findPermit(const Json& data) {
  if (const Json* scenePermit = jsonObject(data, "scene_permit")) {
    if (const Json* permit = jsonObject(*scenePermit, "active_permit")) return permit;
  }
  if (const Json* permit = jsonObject(data, "active_permit")) return permit;
  return jsonObject(data, "permit");
}

struct PermitView {
  const Json* doc = nullptr;
  std::string id;
  std::string state;      // lower case
  std::string effective;  // lower case; the state when the permit names none
  bool idle = false;
};

bool idleSince(const Json& permit, SystemTime now) {
  const Json* raw = jsonMember(permit, "idle_timeout_sec");
  const auto timeout = raw != nullptr ? asInt64Value(*raw) : std::nullopt;
  // A missing time-out, or one below 1, falls back to 600 seconds, so a 0 does not make the permit
  // idle at once.
  const std::int64_t seconds = timeout && *timeout >= 1 ? *timeout : kDefaultIdleSeconds;
  const auto last = parseRFC3339(v05Str(permit, {"last_activity_at", "updated_at"}));
  // Without a readable time the permit is not called idle here; the document's own idle_expired
  // can still say so.
  if (!last) return false;
  // Whole seconds are compared, rounded down: with a limit of 600, 599.9 seconds count as 599 and
  // are not idle, while exactly 600 are.
  return std::chrono::floor<std::chrono::seconds>(now - *last).count() >= seconds;
}

PermitView readPermit(const Json& data, SystemTime now) {
  PermitView view;
  view.doc = findPermit(data);
  if (view.doc == nullptr) return view;
  const Json& permit = *view.doc;
  view.id = v05Str(permit, {"permit_id", "id"});
  view.state = toLowerUnicode(v05Str(permit, {"state", "status"}));
  const std::string effective = lowerTrimmed(jsonString(permit, "effective_state"));
  view.effective = effective.empty() ? view.state : effective;
  // The clock is consulted only for a permit whose own state is active, whereas idle_expired
  // counts in whatever state the permit is.
  view.idle = jsonBool(permit, "idle_expired") || (view.state == "active" && idleSince(permit, now));
  return view;
}

bool sceneIsLive(const Json& data) {
  const Json* scene = jsonObject(data, "scene");
  if (scene == nullptr) return false;
  const std::string status = toLowerUnicode(jsonString(*scene, "status"));
  return status == "active" || status == "paused" || jsonBool(*scene, "active");
}

// Aftercare is deliberately absent: the caller treats it as engaged, so a stop still applies, but
// not as live.
bool stateIsLive(std::string_view state) {
  return state == "active" || state == "proposed" || state == "paused" || state.starts_with("paused_");
}

// ---- block reasons and the tier routing text ----

std::vector<std::string> blockReasons(const Json& data, const std::function<bool()>& ecologyBlocks) {
  // Collects the reasons in the order the prompt lists them. Missing members take the unblocking
  // default, so an empty document yields no reasons.
  std::vector<std::string> reasons;
  if (const Json* body = jsonObject(data, "body_and_desire")) {
    if (!jsonBool(*body, "awake", true)) reasons.emplace_back("睡着未醒");
    if (jsonBool(*body, "acute_illness")) reasons.emplace_back("急性生病不适");
    const std::string impairment = v05Str(*body, {"impairment"});
    const std::string lowered = toLowerUnicode(impairment);
    if (!impairment.empty() &&
        std::find(kClearImpairments.begin(), kClearImpairments.end(), lowered) == kClearImpairments.end()) {
      reasons.push_back("意识受限(" + impairment + ")");
    }
    if (toLowerUnicode(jsonString(*body, "discomfort")) == "strong") reasons.emplace_back("明显身体不适");
    // A catch-all, named only when no specific reason explains the unavailability.
    if (!jsonBool(*body, "available_for_intimacy", true) && reasons.empty()) reasons.emplace_back("当前身体状态不宜亲密");
  }
  // The callback may be empty, and calling an empty std::function would throw.
  if (ecologyBlocks && ecologyBlocks()) reasons.emplace_back("病程急性期需静养");
  if (const Json* space = jsonObject(data, "private_space")) {
    if (!jsonBool(*space, "door_closed", true)) reasons.emplace_back("房门未关");
    if (jsonBool(*space, "third_party_present")) reasons.emplace_back("有第三人在场");
    // The list is shared with the checks above, so for someone asleep in a space that is not
    // private, with the door closed and nobody else there, only the sleep is named.
    if (!jsonBool(*space, "privacy_ok", true) && reasons.empty()) reasons.emplace_back("非私密室内空间");
  }
  return reasons;
}

// Anything unrecognised becomes FADE_OUT, so a misspelt tier can lower the presentation but not
// raise it.
std::string tierOf(std::string_view named) {
  const std::string tier = lowerTrimmed(named);
  if (tier == "explicit") return "EXPLICIT";
  if (tier == "suggestive") return "SUGGESTIVE";
  return "FADE_OUT";
}

std::string_view tierSentence(std::string_view tier) {
  if (tier == "EXPLICIT") return kExplicitTierSentence;
  if (tier == "SUGGESTIVE") return kSuggestiveTierSentence;
  return kFadeOutTierSentence;
}

// The router's effective tier, else the permit's cap or wish, else the document's tier; the
// deployment's default only when none of them names one.
std::string governingTier(const Json& data, const Json* permit, const std::string& defaultTier) {
  std::string tier;
  if (const Json* router = jsonObject(data, "presentation_router")) tier = v05Str(*router, {"effective_tier"});
  if (tier.empty() && permit != nullptr) tier = v05Str(*permit, {"tier_cap", "desired_tier"});
  if (tier.empty()) tier = v05Str(data, {"presentation_tier"});
  // The default replaces an empty name, not an unknown one: a router tier of "other" gives
  // FADE_OUT even when the default is EXPLICIT.
  return tierOf(tier.empty() ? defaultTier : tier);
}

// Missing details are filled with neutral, bedroom, a closed door and closed curtains, while empty
// genitals or garments are left out of the text altogether.
std::string tierRoutingGuidance(const Json& data, const Json* permit, const std::string& defaultTier) {
  const std::string tier = governingTier(data, permit, defaultTier);
  std::string preset = "neutral";
  std::string genitals;
  if (const Json* body = jsonObject(data, "body_and_desire")) {
    if (std::string p = v05Str(*body, {"preset"}); !p.empty()) preset = std::move(p);
    genitals = trimmed(jsonString(*body, "genitals"));
  }
  std::string place = "bedroom";
  bool doorClosed = true;
  bool curtainsClosed = true;
  std::string garments;
  if (const Json* space = jsonObject(data, "private_space")) {
    if (std::string p = v05Str(*space, {"place"}); !p.empty()) place = std::move(p);
    doorClosed = jsonBool(*space, "door_closed", true);
    curtainsClosed = jsonBool(*space, "curtains_closed", true);
    if (const Json* g = jsonMember(*space, "garments")) garments = summarizeGarmentsForPrompt(*g);
  }
  std::string body = "解剖预设=" + preset;
  if (!genitals.empty()) body += "(" + genitals + ")";
  if (!garments.empty()) body += ", 当前衣物=" + garments;
  return fmt::format("【36B 实时尺度路由（Presentation Tier={}）】{} 场景上下文（场所={}, 关门={}, 拉帘={}；{}{}", tier,
                     tierSentence(tier), place, doorClosed, curtainsClosed, body, kRedLineClause);
}

std::string blockedGuidance(const std::vector<std::string>& reasons) {
  return "【36B 亲密安全硬阻断生效】检测到当前存在阻断条件（" + joinText(reasons, "、") +
         "），本轮自动暂停亲密推进，请转为温和日常照料、关好门帘或安静陪伴，绝不勉强继续。";
}

// An empty id leaves permit_id out of the body, so a live scene without a permit can still be
// stopped or paused.
PhonePost adultPost(Json body, std::string_view permitID, std::chrono::milliseconds limit) {
  if (!permitID.empty()) body["permit_id"] = std::string(permitID);
  return PhonePost{kAdultIntimacyPath, std::move(body), limit};
}

}  // namespace

AdultGateDecision decideAdultGate(const Json& data, std::string_view message, SystemTime now,
                                  const std::function<bool()>& ecologyBlocks) {
  AdultGateDecision decision;
  const std::string_view text = trimSpace(message);
  if (text.empty() || !data.is_object()) return decision;

  const GateFlags gate = readGateFlags(data);
  const PermitView permit = readPermit(data, now);
  const bool sceneLive = sceneIsLive(data);
  // Either state is enough. A permit whose state is proposed is live even if its effective state
  // reads otherwise.
  const bool permitLive = sceneLive || stateIsLive(permit.state) || stateIsLive(permit.effective);
  const bool engaged = permitLive || permit.state == "aftercare" || permit.effective == "aftercare";
  // The effective state falls back to the state, so an idle permit in state active can still count
  // as active here. The idle branch below clears the flag and must therefore stay ahead of the
  // tier branch. A live scene whose permit names no state counts as active too.
  const bool permitActive = permit.effective == "active" || (permit.state == "active" && !permit.idle) ||
                            (sceneLive && permit.state.empty());

  AdultGateVerdict& v = decision.verdict;
  v.adultContext = gate.open || gate.declaredOpen || permitLive;
  v.permitActive = permitActive;
  v.legacyPayload = hasLegacyForm(data);
  v.permitID = permit.id;

  const AdultSignal signal = classifyAdultPartnerSignal(text, collectCustomAdultStopWords(data, permit.doc));
  // Tested before consent pressure, so a message that does both stops the scene. Outside an
  // engaged scene the signal has no effect. The verdict keeps permitID although the permit is no
  // longer active.
  if (engaged && signal != AdultSignal::Continue) {
    v.answerNow = v.stop = true;
    v.adultContext = v.permitActive = false;
    v.guidance = kStopGuidance;
    v.stopReply = kAdultStopReply;
    decision.post = adultPost({{"action", "stop_scene"}, {"by", "partner"}, {"transition", "AFTERCARE"},
                               {"reason", "PARTNER_STOP_WORD"}},
                              permit.id, kStopLimit);
    return decision;
  }
  // Sets no post: the message is refused in words and the permit stays as it is.
  if (isTransactionalConsentPressure(text, engaged || gate.open)) {
    v.answerNow = true;
    v.guidance = kConsentPressureGuidance;
    return decision;
  }
  if ((permit.state == "active" || sceneLive) && permit.idle) {
    v.adultContext = true;
    v.permitActive = false;
    v.guidance = kIdlePauseGuidance;
    decision.post = adultPost({{"action", "pause_scene"}, {"by", "partner"}, {"reason", "IDLE_TIMEOUT"}}, permit.id,
                              kPauseLimit);
    return decision;
  }
  // ecologyBlocks is reached from here alone, and this branch sets no post, so a turn pays for the
  // ecology check or for a post, not both.
  if (gate.open && permitActive) {
    const std::vector<std::string> reasons = blockReasons(data, ecologyBlocks);
    v.guidance = reasons.empty() ? tierRoutingGuidance(data, permit.doc, gate.defaultTier) : blockedGuidance(reasons);
    return decision;
  }
  // Also reached with an active permit behind a closed gate. Other messages leave the guidance
  // empty but keep the flags set above.
  if (isIntimateTopicMessage(text)) v.guidance = kOutsideTalkGuidance;
  return decision;
}

std::string summarizeGarmentsForPrompt(const Json& garments) {
  if (garments.is_string()) return trimmed(garments.get_ref<const std::string&>());
  if (!garments.is_object()) return {};
  const Json* subject = jsonObject(garments, "subject");
  const Json& slots = subject != nullptr ? *subject : garments;
  std::vector<std::string> parts;
  for (std::string_view slot : kGarmentSlots) {
    const Json* value = jsonMember(slots, slot);
    if (value == nullptr) continue;
    if (value->is_object()) {
      const std::string name = trimmed(jsonString(*value, "name"));
      const std::string state = trimmed(jsonString(*value, "state"));
      if (!name.empty() && !state.empty()) {
        parts.push_back(name + "(" + state + ")");
      } else if (!name.empty() || !state.empty()) {
        // One of the two is empty here, so this adds whichever is present, without brackets.
        parts.push_back(name + state);
      }
    } else if (value->is_string()) {
      if (std::string text = trimmed(value->get_ref<const std::string&>()); !text.empty()) {
        parts.push_back(std::string(slot) + ":" + text);
      }
    }
  }
  return joinText(parts, "、");
}

bool ecologyIllnessBlocksIntimacy(const Json& ecologyData) {
  const Json* illness = jsonObject(ecologyData, "illness");
  if (illness == nullptr) return false;
  // The flag can only add a block: when it is false, an acute phase below still blocks.
  if (jsonBool(*illness, "blocks_adult_intimacy")) return true;
  const std::string phase = lowerTrimmed(jsonString(*illness, "phase"));
  return phase == "acute_illness" || phase == "acute" || phase == "peak" || phase == "fever";
}

// A 200 with ok false is refused, and a 200 without a document is accepted.
bool dayServiceAccepted(const PhoneReply& reply) {
  return !reply.failed() && reply.status < 400 && !(reply.doc && !jsonBool(reply.doc->members(), "ok", true));
}

PhonePost disconnectNoticePost(std::string_view permitID) {
  return adultPost({{"action", "handle_disconnect"}}, trimSpace(permitID), kDisconnectLimit);
}

// A blank id gives no fallback even when the notice failed, since there is no permit to name.
std::optional<PhonePost> disconnectFallbackPost(std::string_view permitID, const PhoneReply& notice) {
  const std::string_view id = trimSpace(permitID);
  if (id.empty() || dayServiceAccepted(notice)) return std::nullopt;
  return adultPost({{"action", "pause_scene"}, {"by", "host"}, {"reason", "PAUSED_PRESENCE_UNKNOWN"}}, id,
                   kDisconnectLimit);
}

}  // namespace velkin
