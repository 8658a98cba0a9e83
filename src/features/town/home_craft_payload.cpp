/*
 * Turns a partner's home-craft body into the members sent to the day service. The exported builder
 * hands its family table to the shared buildV05Payload, and an entry of kActions ties an action's
 * name to the function that judges it. That function either returns a refusal with a sentence for
 * the page, or fills up and returns nullopt. The checks come before the writes, so a refused
 * action leaves up as it was, and members a function does not name are not copied.
 */
#include "features/town/home_craft_payload.h"

#include "common/text.h"
#include "features/town/living_world_privacy.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>

namespace velkin {

namespace {

using Checked = std::optional<PartnerRefusal>;

constexpr std::array<std::string_view, 4> kEventKinds = {"patina", "mended", "gifted", "retired_gently"};
constexpr std::array<std::string_view, 3> kDecisions = {"accept_as_proposed", "compromise_middle",
                                                        "keep_current_gently"};
constexpr std::size_t kMaxCartonItems = 12;
// Must stay in lower case, because startsWithFolded folds only the text it is compared with.
constexpr std::string_view kPngDataURLPrefix = "data:image/png;base64,";
constexpr std::string_view kWastebasket = "wastebasket";
constexpr std::string_view kWinterHearth = "winter_hearth";

// The comparison is exact. None of the lists used here holds an empty word, so an empty field
// fails like an unknown one.
template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool isZone(std::string_view zone) { return oneOf(kV05HomeZones, zone); }
// Counted in bytes, unlike the notes, which are counted in characters: 26 three-byte Chinese
// characters make 78 bytes and pass, 27 make 81 and fail.
bool isID(std::string_view id) { return v05BytesWithin(id, 1, 80); }

Checked logObjectPatinaOrRepair(const Json& body, Json& up) {
  const std::string object = v05Str(body, {"object_id"});
  const std::string kind = v05Str(body, {"event_kind"});
  const std::string note = v05Str(body, {"note_cn"});
  if (!isID(object) || !oneOf(kEventKinds, kind) || !v05RunesWithin(note, 1, 160)) {
    return v05InvalidFields("请选择物件、记录类型，并填写 1-160 字包浆或修补手记");
  }
  up["object_id"] = object;
  up["event_kind"] = kind;
  up["note_cn"] = note;
  return std::nullopt;
}

Checked proposeArrangementChange(const Json& body, Json& up) {
  const std::string object = v05Str(body, {"object_id"});
  const std::string zone = v05Str(body, {"target_zone"});
  const std::string reason = v05Str(body, {"reason_cn"});
  if (!isID(object) || !isZone(zone) || !v05RunesWithin(reason, 1, 140)) {
    return v05InvalidFields("请选择物件、目标角落，并填写 1-140 字布置想法");
  }
  up["object_id"] = object;
  up["target_zone"] = zone;
  up["reason_cn"] = reason;
  return std::nullopt;
}

Checked resolveArrangementCompromise(const Json& body, Json& up) {
  const std::string proposal = v05Str(body, {"proposal_id"});
  const std::string decision = v05Str(body, {"decision"});
  const std::string note = v05Str(body, {"note_cn"});
  // A minimum of 0 is what makes the note optional, while one that is too long still refuses the
  // whole action.
  if (!isID(proposal) || !oneOf(kDecisions, decision) || !v05RunesWithin(note, 0, 140)) {
    return v05InvalidFields("缺少有效的商量编号或决议选项");
  }
  const std::string zone = v05Str(body, {"compromise_zone"});
  // An empty zone means none was given. An unknown one is refused with its own sentence rather
  // than dropped, and this happens before anything is written to up.
  if (!zone.empty() && !isZone(zone)) return v05InvalidFields("折中摆放角落不在有效范围内");
  up["proposal_id"] = proposal;
  up["decision"] = decision;
  v05PutGiven(up, "compromise_zone", zone);
  v05PutGiven(up, "note_cn", note);
  return std::nullopt;
}

// The carton's items as sent, or the refusal of the first entry that fails.
Checked cartonItems(const Json& items, Json& sent) {
  // On a refusal this may be left holding the entries that passed before the bad one, so the
  // caller may use it only when nullopt comes back. On success it has one element for each entry
  // in the same order, and equal labels stay separate items.
  sent = Json::array();
  for (const Json& entry : items) {
    if (!entry.is_object()) return v05InvalidFields("纸箱物件格式不正确");
    const std::string label = v05Str(entry, {"label_cn"});
    const std::string keepsake = v05Str(entry, {"keepsake_note_cn"});
    if (!v05RunesWithin(label, 1, 40) || !v05RunesWithin(keepsake, 0, 140)) {
      return v05InvalidFields("每件纸箱小物需填写 1-40 字名称与不超过 140 字纪念小注");
    }
    sent.push_back(Json{{"label_cn", label}, {"keepsake_note_cn", keepsake}});
  }
  return std::nullopt;
}

Checked packMovingCarton(const Json& body, Json& up) {
  const std::string origin = v05Str(body, {"origin_town_cn"});
  const auto items = body.find("items");
  // The order of these tests matters: the iterator may be read only once the member is known to
  // exist, and a JSON object has a size too, so without is_array its member values would be walked
  // as carton items.
  const bool listOK = items != body.end() && items->is_array() && !items->empty() && items->size() <= kMaxCartonItems;
  if (!v05RunesWithin(origin, 1, 40) || !listOK) return v05InvalidFields("请填写旧镇名（1-40字）及 1-12 件搬家小物");
  Json sent;
  // Only reached when listOK held, so items points at a real list here.
  if (Checked refused = cartonItems(*items, sent)) return refused;
  up["origin_town_cn"] = origin;
  up["items"] = std::move(sent);
  return std::nullopt;
}

Checked unpackCartonItem(const Json& body, Json& up) {
  const std::string carton = v05Str(body, {"carton_id"});
  const std::string item = v05Str(body, {"item_id"});
  const std::string zone = v05Str(body, {"target_zone"});
  const std::string note = v05Str(body, {"settle_note_cn"});
  // The ids are judged by their length alone. The note may be empty, in which case the action
  // still goes through.
  if (!isID(carton) || !isID(item) || !isZone(zone) || !v05RunesWithin(note, 0, 140)) {
    return v05InvalidFields("请提供有效的纸箱、物件编号与安放角落");
  }
  up["carton_id"] = carton;
  up["item_id"] = item;
  up["target_zone"] = zone;
  v05PutGiven(up, "settle_note_cn", note);
  return std::nullopt;
}

Checked mintParallelPostcard(const Json& body, Json& up) {
  const std::string greeting = v05Str(body, {"greeting_cn"});
  const std::string sender = v05Str(body, {"sender_label_cn"});
  const std::string town = v05Str(body, {"town_name_cn"});
  if (!v05RunesWithin(greeting, 1, 120) || !v05RunesWithin(sender, 0, 30) || !v05RunesWithin(town, 0, 30)) {
    return v05InvalidFields("请填写 1-120 字明信片问候语（落款与小镇名不超过 30 字）");
  }
  up["greeting_cn"] = greeting;
  v05PutGiven(up, "sender_label_cn", sender);
  v05PutGiven(up, "town_name_cn", town);
  return std::nullopt;
}

Checked importParallelPostcard(const Json& body, Json& up) {
  // Cleaning comes before the length check, so the data URL prefix and line breaks do not count
  // towards the limit, and a text that is nothing but the prefix ends up empty and is refused. The
  // limit of 368,640 base64 characters corresponds to at most 276,480 bytes of image, since four
  // characters carry three bytes.
  const std::string png = v05CleanPostcardBase64(v05Str(body, {"png_base64"}));
  const std::string note = v05Str(body, {"from_friend_note_cn"});
  if (!v05BytesWithin(png, 1, kV05PostcardMaxBytes) || !v05RunesWithin(note, 0, 120)) {
    return v05InvalidFields("请提供有效的明信片 PNG 数据（编码后不超过 360KB，备注不超过 120 字）");
  }
  up["png_base64"] = png;
  v05PutGiven(up, "from_friend_note_cn", note);
  return std::nullopt;
}

// Only the fact and where the draft went reach the day service; a body that carries any text of
// it is refused before its kind is read.
Checked signalCrumpledDraft(const Json& body, Json& up) {
  if (v05HasForbiddenRawTextKeyDepth(body, 0)) {
    return PartnerRefusal{.status = 400,
                          .reason = "RAW_TEXT_FORBIDDEN",
                          .error = "RAW_TEXT_FORBIDDEN",
                          .reasonCode = "RAW_TEXT_FORBIDDEN"};
  }
  constexpr std::string_view kBadKind = "disposal_kind 必须为 wastebasket 或 winter_hearth";
  std::string kind(kWastebasket);
  // A missing, null or blank kind keeps the wastebasket default, while a number or list is
  // refused. Unlike zones and decisions, the word is folded to lower case, so " Winter_Hearth " is
  // accepted and sent as winter_hearth.
  if (const auto given = body.find("disposal_kind"); given != body.end() && !given->is_null()) {
    // Has to precede get_ref below, which throws when the value is not a string.
    if (!given->is_string()) return v05InvalidFields(kBadKind);
    const std::string lowered = toLowerUnicode(trimSpace(given->get_ref<const std::string&>()));
    if (!lowered.empty()) kind = lowered;
  }
  if (kind != kWastebasket && kind != kWinterHearth) return v05InvalidFields(kBadKind);
  up["disposal_kind"] = kind;
  return std::nullopt;
}

// A new action needs its entry here and the array size raised to match.
constexpr std::array<V05Action, 8> kActions = {{
    {"log_object_patina_or_repair", logObjectPatinaOrRepair},
    {"propose_arrangement_change", proposeArrangementChange},
    {"resolve_arrangement_compromise", resolveArrangementCompromise},
    {"pack_moving_carton", packMovingCarton},
    {"unpack_carton_item", unpackCartonItem},
    {"mint_parallel_postcard", mintParallelPostcard},
    {"import_parallel_postcard", importParallelPostcard},
    {"signal_crumpled_draft", signalCrumpledDraft},
}};

constexpr V05PayloadFamily kHomeCraft{
    .keyPrefix = "op_v05hc_",
    .companionOnly = {},
    .actions = kActions,
    .unsupportedReason = "不支持的小家手艺与明信片动作",
};

bool startsWithFolded(std::string_view text, std::string_view lowerPrefix) {
  // std::equal reads as many characters of text as the prefix has, so a shorter text must be
  // turned away first.
  if (text.size() < lowerPrefix.size()) return false;
  return std::equal(lowerPrefix.begin(), lowerPrefix.end(), text.begin(),
                    [](char p, char c) { return p == asciiLower(c); });
}

}  // namespace

std::string v05CleanPostcardBase64(std::string_view trimmedText) {
  // The prefix is cut once, and only at the very start, so the caller has to trim first. Blanks go
  // afterwards: "DATA:image/png;base64,iVBO" followed by a line break and "Rw" gives "iVBORw".
  if (startsWithFolded(trimmedText, kPngDataURLPrefix)) trimmedText.remove_prefix(kPngDataURLPrefix.size());
  std::string out;
  out.reserve(trimmedText.size());
  for (const char c : trimmedText) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

V05Payload buildV05HomeCraftPartnerPayload(std::string_view action, const Json& body, SystemTime now) {
  return buildV05Payload(kHomeCraft, action, body, now);
}

}  // namespace velkin
