// The social hub and the partner's contact events.
//   /api/v05/social    any   the day service's seven social documents and the shared phrases,
//                            {ok, day_online, shared_phrases, contact, contact_events, shares,
//                            share_sources, shared_practice, materials, research}
//   /api/v05/contact   GET   ?ref=  one contact event
//                      POST  {event_kind | kind, text, scope, expires_after_s, duration_seconds,
//                            invitation_id, reason}: a local message, an invitation to shared
//                            time, or the end of one
//
// The hub probes the day service first (160 ms) and reads its documents side by side, 5 s each;
// a document is present only when its read gave one (stored as it came, whatever its status), so
// an offline or slow service never fails the hub.
#include "common/config_store.h"
#include "common/text.h"
#include "features/works/relay_frame.h"
#include "features/works/works_routes.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/stores/companion_stores.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <array>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kDayProbe = 160ms;
constexpr auto kHubReadLimit = 5s;

// ---- /api/v05/social ----

const std::array<GatheredDocument, 7> kHubDocuments = {{
    {"contact", kContactPath},
    {"contact_events", pathWithLimit(kContactEventsPath, 20)},
    {"shares", kSharesPath},
    {"share_sources", kShareSourcesPath},
    {"shared_practice", kSharedPracticePath},
    {"materials", kMaterialsPath},
    {"research", pathWithLimit(kResearchPath, 20)},
}};

void handleSocial(Desktop& desk, const Request&, ReplyWriter& w, std::size_t) {
  const bool online = desk.phone().dayServiceUp(kDayProbe);
  GatheredReply reply(Json{{"ok", true}, {"day_online", online}});
  reply.put("shared_phrases", companionRowsJson(desk.companionStores().listSharedPhrases()));
  if (online) gatherRelayDocuments(desk, reply, kHubDocuments, kHubReadLimit);
  writeJSON(w, 200, reply.doc());
}

// ---- /api/v05/contact ----

struct ContactBody {
  std::string eventKind, kind, text, scope;
  std::int64_t expiresAfterSeconds = 0;
  std::int64_t durationSeconds = 0;
  std::string invitationID, reason;
};

void bindFields(RecordFields& fields, ContactBody& b) {
  fields.add("event_kind", b.eventKind)
      .add("kind", b.kind)
      .add("text", b.text)
      .add("scope", b.scope)
      .add("expires_after_s", b.expiresAfterSeconds)
      .add("duration_seconds", b.durationSeconds)
      .add("invitation_id", b.invitationID)
      .add("reason", b.reason);
}

constexpr std::int64_t kShortestInvitationSeconds = 60;

// The invitation of the shared time running now, as the contact document names it; "" when the
// read fails or names none.
std::string runningInvitation(Desktop& desk) {
  const PhoneReply read = relayRead(desk, kContactPath, 4s);
  const Json* data = relayable(read) ? jsonObject(read.doc->members(), "data") : nullptr;
  if (data == nullptr) return "";
  for (std::string_view holder : {"co_presence", "session", "active_session", "active_invitation"}) {
    const Json* running = jsonObject(*data, holder);
    if (running == nullptr) continue;
    for (std::string_view key : {"invitation_id", "id"}) {
      if (std::string id = trimmed(jsonString(*running, key)); !id.empty()) return id;
    }
  }
  return "";
}

// The kind's fields added to the upstream body; the refusal when one it needs is missing.
std::optional<std::string_view> addContactFields(Desktop& desk, Json& upstream, const std::string& kind,
                                                 const ContactBody& b) {
  if (kind == "LOCAL_MESSAGE") {
    std::string text = trimmed(b.text);
    if (text.empty()) return "来话正文不能为空";
    upstream["text"] = std::move(text);
  } else if (kind == "CO_PRESENCE_INVITATION") {
    std::string scope = collapseWhiteSpace(b.scope);
    if (scope.empty()) return "请写明邀约范围（想一起做什么）";
    upstream["scope"] = std::move(scope);
    if (std::string text = trimmed(b.text); !text.empty()) upstream["text"] = std::move(text);
    if (b.expiresAfterSeconds >= kShortestInvitationSeconds) upstream["expires_after_s"] = b.expiresAfterSeconds;
    if (b.durationSeconds > 0) upstream["duration_seconds"] = b.durationSeconds;
  } else if (kind == "CO_PRESENCE_END") {
    std::string invitation = trimmed(b.invitationID);
    if (invitation.empty()) invitation = runningInvitation(desk);
    if (invitation.empty()) return "当前没有进行中的共同时间邀约";
    upstream["invitation_id"] = std::move(invitation);
    upstream["explicit_end"] = true;
    std::string reason = trimmed(b.reason);
    if (reason.empty()) reason = trimmed(b.text);
    if (!reason.empty()) upstream["reason"] = std::move(reason);
  } else {
    return "不支持的来访事件类型";
  }
  return std::nullopt;
}

void postContactEvent(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  ContactBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  std::string kind = trimmed(b.eventKind);
  if (kind.empty()) kind = trimmed(b.kind);
  kind = toUpperUnicode(kind);
  Json upstream{{"event_kind", kind}};
  if (const auto refusal = addContactFields(desk, upstream, kind, b)) return writeRelayRefusal(w, *refusal);
  writePhoneRelayReply(w, relayWrite(desk, kContactEventsPath, std::move(upstream), "contact_op:desk", 8s));
}

void handleContact(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  if (r.method == "POST") return postContactEvent(desk, r, w, cap);
  const auto ref = relayPathID(relayQuery(r, "ref"));
  if (!ref) return writeRelayBadQuery(w, "INVALID_EVENT_REF");
  writePhoneRelayReply(w, relayRead(desk, phoneItemPath(kContactEventsPath, *ref), 5s));
}

}  // namespace

void registerSocialRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/social", handleSocial);
  bindRelay(bindings, "/api/v05/contact", handleContact);
}

}  // namespace velkin
