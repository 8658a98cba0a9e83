/*
 * Turns three day-service documents into short Chinese sentences for the model. The two readers at
 * the end fetch the documents and pass their data objects to the pure builders, which pick out
 * members through the helpers above them. A helper answers with an empty string or nullopt when it
 * has nothing worth saying, and the builder then leaves that sentence out. The tension reader
 * calls the world reader last and appends its whole text as one more sentence. Data pointers lead
 * into the replies, so each reply is kept in a local until its sentences are built.
 */
#include "conversation/talk/day_hint_sentences.h"

#include "common/text.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/proxy_kit.h"

#include <array>
#include <charconv>
#include <chrono>
#include <optional>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kTensionLimit = 600ms;
constexpr auto kWorldLimit = 550ms;
// This is 25.00 yuan, compared with a strict "less than": 2499 counts as low, 2500 does not.
constexpr std::int64_t kLowBalanceCents = 2500;

constexpr std::string_view kLowMood =
    "你此刻正处于一段没来由的轻微低落（有点闷，没什么具体原因，也不是对方的事，回复可以简短安静些，哄或送礼也不会立刻好起来）。";
constexpr std::string_view kAskedForSpace = "你刚明确说过想自己静一静留点空间（对方说话仍正常简短回应，但不主动腻歪）。";
// Written in lower case because the phase is lowercased before the comparison; a new entry must be
// lower case too or it will not match.
constexpr std::array<std::string_view, 5> kHealthyPhases = {"healthy", "none", "well", "clear", "recovered"};
constexpr std::array<std::string_view, 3> kIdleHandTexts = {"free", "empty", "idle"};
// Joins the goal to the balance inside the brackets. The sentence without a balance cuts it off
// again by its size, so both uses must share this constant.
constexpr std::string_view kGoalLead = "，";

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& entries) {
  for (std::string_view entry : entries) {
    if (text == entry) return true;
  }
  return false;
}

// ---- emotional tension ----

// The first rupture still open or in repair that says what it is about.
std::string openRuptureDescription(const Json& quarrel) {
  const Json* ruptures = jsonMember(quarrel, "ruptures");
  if (ruptures == nullptr || !ruptures->is_array()) return {};
  for (const Json& rupture : *ruptures) {
    if (!rupture.is_object()) continue;
    const std::string status = jsonString(rupture, "status");
    // A closed rupture is passed over, and so is an open one with a blank description; the search
    // then goes on to the next entry.
    if (status != "OPEN" && status != "IN_REPAIR") continue;
    if (std::string description = trimmed(jsonString(rupture, "description")); !description.empty()) {
      return description;
    }
  }
  return {};
}

// Only the first surfaced note counts.
std::string firstSurfacedNote(const Json& missingPartner) {
  const Json* notes = jsonMember(missingPartner, "surfaced_notes");
  if (notes == nullptr || !notes->is_array() || notes->empty()) return {};
  return trimmed(jsonString(notes->front(), "summary"));
}

std::string openFavour(const Json& askingPartner) {
  const Json* favour = jsonObject(askingPartner, "open_favor");
  return favour != nullptr ? trimmed(jsonString(*favour, "summary")) : std::string();
}

// ---- the world: illness, ledger, co-presence ----

std::string asText(const Json& value) { return value.is_string() ? value.get<std::string>() : dumpJson(value); }

// Phase, severity and tags are put together in one bracket. Phase "Recovering", severity "mild"
// and tags ["cough", null] give "recovering/mild，症状：cough". A blank phase counts as no illness,
// even when a severity or tags are present.
std::optional<std::string> illnessSentence(const Json& ecology) {
  const Json* illness = jsonObject(ecology, "illness");
  if (illness == nullptr) return std::nullopt;
  const std::string phase = toLowerUnicode(trimSpace(jsonString(*illness, "phase")));
  if (phase.empty() || isOneOf(phase, kHealthyPhases)) return std::nullopt;
  std::string detail = phase;
  if (const std::string severity = jsonString(*illness, "severity"); !severity.empty()) detail += "/" + severity;
  std::vector<std::string> tags;
  if (const Json* list = jsonMember(*illness, "symptom_tags"); list != nullptr && list->is_array()) {
    for (const Json& item : *list) {
      // Null is skipped before asText, which would dump it as the word "null"; a number such as 3
      // becomes the tag "3".
      if (item.is_null()) continue;
      if (std::string tag = trimmed(asText(item)); !tag.empty()) tags.push_back(std::move(tag));
    }
  }
  if (!tags.empty()) detail += "，症状：" + joinText(tags, "、");
  return "你此刻身体正处于生病或恢复阶段（" + detail + "），精力与体力受限，说话请自然带着病中或初愈的真实体感，不硬撑剧烈外出。";
}

std::optional<std::int64_t> integerMember(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  return value != nullptr ? asInt64Value(*value) : std::nullopt;
}

bool hasItems(const Json& object, std::string_view key) {
  const Json* list = jsonMember(object, key);
  return list != nullptr && list->is_array() && !list->empty();
}

// The balance in yuan with two decimals, whatever the process locale.
std::string yuan(std::int64_t cents) {
  // 64 characters are ample: the largest 64-bit cent amount, divided by 100, has 17 digits before
  // the point, plus a sign, the point and two decimals. 1234 cents give "12.34".
  std::array<char, 64> buffer{};
  const double amount = static_cast<double>(cents) / 100.0;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), amount, std::chars_format::fixed, 2);
  return std::string(buffer.data(), result.ptr);
}

// Speaks only when there is a reason to mention money: a low balance, a savings goal or a budget
// deliberation. A balance of 8000 cents alone gives nothing; the same balance with a goal gives
// the sentence with "¥80.00" and the goal's title.
std::optional<std::string> ledgerSentence(const Json& ecology) {
  const Json* economy = jsonObject(ecology, "economy");
  if (economy == nullptr) return std::nullopt;
  std::optional<std::int64_t> balance = integerMember(*economy, "available_balance_cents");
  // The wallet balance stands in only when the available balance yields no integer. An available
  // balance of 0 is a value, so it is kept and counts as low.
  if (!balance) balance = integerMember(*economy, "wallet_balance_cents");
  const bool hasGoals = hasItems(*economy, "savings_goals");
  if (!(balance && *balance < kLowBalanceCents) && !hasGoals && !hasItems(*economy, "budget_deliberations")) {
    return std::nullopt;
  }
  std::string goal;
  if (hasGoals) {
    // hasGoals has established that the member exists and is a non-empty array, which the
    // dereference and front() rely on. Only the first goal is named, and a goal without a title
    // adds no text.
    const std::string title = v05Str(jsonMember(*economy, "savings_goals")->front(), {"item_title", "title"});
    if (!title.empty()) goal = std::string(kGoalLead) + "正为「" + title + "」攒钱";
  }
  if (balance) {
    return "你手头管着自己的独立小账本（当前可用零钱约 ¥" + yuan(*balance) + goal +
           "），盘算开销有分寸，伴侣留的资助托管也不会直接买走你的态度或心情。";
  }
  // Without a balance, the goal's title is all there is to say, so budget deliberations alone, or
  // an untitled goal, end here.
  if (goal.empty()) return std::nullopt;
  // The lead is removed by its byte length, since the comma is a multi-byte character in UTF-8.
  return "你最近手头正按自己的独立小账本盘算开销（" + goal.substr(kGoalLead.size()) + "）。";
}

// The slot under its long name, or under its short one when the long one is missing or null.
const Json* handSlot(const Json* slots, std::string_view longName, std::string_view shortName) {
  // An empty string under the long name still wins over the short name, and that hand then counts
  // as idle. The result points into slots and may be null, which handText accepts.
  if (slots == nullptr) return nullptr;
  const Json* slot = jsonMember(*slots, longName);
  return slot != nullptr && !slot->is_null() ? slot : jsonMember(*slots, shortName);
}

std::string handText(const Json* slot) {
  std::string text;
  if (slot != nullptr && slot->is_object()) {
    // A "free" state settles the matter before the other members are read, so a label or item left
    // in the slot is not reported as held.
    if (toLowerUnicode(trimSpace(jsonString(*slot, "state"))) == "free") return {};
    text = v05Str(*slot, {"label", "holding", "item", "contact_kind", "status", "state"});
  } else if (slot != nullptr && slot->is_string()) {
    text = trimmed(slot->get_ref<const std::string&>());
  }
  // Applied to both forms of the slot, so a plain string "empty" and an object whose chosen text
  // is "empty" both count as a free hand.
  return isOneOf(text, kIdleHandTexts) ? std::string() : text;
}

// The contact may be an object or a plain string; a value of another type counts as no contact.
std::string contactText(const Json& embodied) {
  const Json* contact = jsonMember(embodied, "active_contact");
  if (contact == nullptr) return {};
  if (contact->is_object()) return v05Str(*contact, {"contact_kind", "kind"});
  return contact->is_string() ? trimmed(contact->get_ref<const std::string&>()) : std::string();
}

// Collects the parts that are known and joins them in a fixed order. Presence "sofa", no posture,
// contact "none" and a left hand holding "cup" give "同屋位置=sofa，双手占用=left:cup" inside the sentence.
std::optional<std::string> coPresenceSentence(const Json& social) {
  const Json* embodied = jsonObject(social, "embodied_contact");
  if (embodied == nullptr) return std::nullopt;
  const std::string presence = trimmed(jsonString(*embodied, "partner_presence"));
  const std::string posture = trimmed(jsonString(*embodied, "posture"));
  const std::string contact = contactText(*embodied);
  const Json* slots = jsonObject(*embodied, "hand_slots");
  std::vector<std::string> hands;
  if (std::string left = handText(handSlot(slots, "left_hand", "left")); !left.empty()) hands.push_back("left:" + left);
  if (std::string right = handText(handSlot(slots, "right_hand", "right")); !right.empty()) {
    hands.push_back("right:" + right);
  }

  // "absent" and "none" are values the document may state outright; they are treated like a
  // missing member, so the hint does not mention them.
  const bool presenceShown = !presence.empty() && presence != "absent";
  const bool contactShown = !contact.empty() && contact != "none";
  if (!presenceShown && !contactShown && hands.empty()) return std::nullopt;  // a posture alone says too little
  std::vector<std::string> parts;
  if (presenceShown) parts.push_back("同屋位置=" + presence);
  if (!posture.empty()) parts.push_back("姿态=" + posture);
  if (contactShown) parts.push_back("日常肢体接触=" + contact);
  if (!hands.empty()) parts.push_back("双手占用=" + joinText(hands, "/"));
  return "当前具身共在状态（" + joinText(parts, "，") + "；注意双手被占满时先腾出手再拿新东西，共在不打断手头主活动）。";
}

}  // namespace

// The blocks are independent: a missing member drops only its own sentence. A quarrel can give
// two, one for the wish for space and one for the open rupture.
std::vector<std::string> emotionalTensionSentences(const Json* tensionData) {
  std::vector<std::string> out;
  if (tensionData == nullptr) return out;
  const Json& data = *tensionData;
  if (const Json* lowMood = jsonObject(data, "low_mood"); lowMood && jsonBool(*lowMood, "in_low_mood_spell")) {
    out.emplace_back(kLowMood);
  }
  if (const Json* quarrel = jsonObject(data, "quarrel")) {
    if (jsonBool(*quarrel, "in_space")) out.emplace_back(kAskedForSpace);
    if (const std::string rupture = openRuptureDescription(*quarrel); !rupture.empty()) {
      out.push_back("你们之间还有一桩未真正靠行动修好的疙瘩（「" + rupture + "」，口头道歉或送礼不算翻篇，只看后续实际怎么做）。");
    }
  }
  if (const Json* missing = jsonObject(data, "missing_partner")) {
    if (const std::string note = firstSurfacedNote(*missing); !note.empty()) {
      out.push_back("你心里留着一件最近想顺嘴跟对方提一嘴的小事：「" + note + "」（不计较对方离开了多久）。");
    }
  }
  if (const Json* asking = jsonObject(data, "asking_partner")) {
    if (const std::string favour = openFavour(*asking); !favour.empty()) {
      out.push_back("你手头正挂着一个小忙想请对方搭把手：「" + favour + "」（对方若说没空也完全不生气不记账）。");
    }
  }
  return out;
}

// Either document may be null without affecting the other, so a failed ecology read still leaves
// the co-presence sentence.
std::vector<std::string> worldTurnSentences(const Json* ecologyData, const Json* socialData) {
  std::vector<std::string> out;
  if (ecologyData != nullptr) {
    if (auto sentence = illnessSentence(*ecologyData)) out.push_back(std::move(*sentence));
    if (auto sentence = ledgerSentence(*ecologyData)) out.push_back(std::move(*sentence));
  }
  if (socialData != nullptr) {
    if (auto sentence = coPresenceSentence(*socialData)) out.push_back(std::move(*sentence));
  }
  return out;
}

std::string buildEmotionalTensionTurnHint(PhoneClient& phone) {
  const PhoneReply tension = phone.phoneGetJSON(kEmotionTensionPath, kTensionLimit);
  // The sentences are copies, so nothing refers to the reply once this line is done.
  std::vector<std::string> sentences = emotionalTensionSentences(okDataObject(tension));
  // The world hint makes its own port probe, so a port that closed after the tension read costs
  // that probe and not two more requests.
  if (std::string world = trimmed(buildV03WorldTurnHint(phone)); !world.empty()) {
    sentences.push_back(std::move(world));
  }
  return joinText(sentences, " ");
}

std::string buildV03WorldTurnHint(PhoneClient& phone) {
  if (!phone.dayServiceUp(kDayProbeLimit)) return {};
  // The two reads run one after the other, so their limits add up: at worst 1.1 s after the probe.
  const PhoneReply ecology = phone.phoneGetJSON(kV03EcologyPath, kWorldLimit);
  const PhoneReply social = phone.phoneGetJSON(kV03EmbodiedSocialPath, kWorldLimit);
  return joinText(worldTurnSentences(okDataObject(ecology), okDataObject(social)), " ");
}

}  // namespace velkin
