// The share inbox.
//   /api/v05/share             any   ?id=  one share as the day service holds it
//   /api/v05/share/prepare     POST  {source_artifact_id, share_text | summary, title}: a draft
//   /api/v05/share/action      POST  {id, action, expected_head, defer_condition, reason}:
//                                    "send_local" (or "deliver"), "defer" or "drop"
//
// An action names the share's head: the request's expected_head, else the one the share's detail
// or, failing that, the inbox gives. A local delivery also needs the work version the share was
// cut from, and first asks the backend for a one-use grant to disclose it (disclosure_grant.h).
// A lookup or grant that fails only leaves values empty: the day service judges the action.
#include "common/config_store.h"
#include "common/text.h"
#include "features/works/disclosure_grant.h"
#include "features/works/relay_frame.h"
#include "features/works/social_lookups.h"
#include "features/works/works_routes.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_paths.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

std::string sharePath(const std::string& escapedID) { return phoneItemPath(kSharesPath, escapedID); }

// ---- /api/v05/share ----

void handleShare(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  const auto id = relayPathID(relayQuery(r, "id"));
  if (!id) return writeRelayBadQuery(w, "INVALID_SHARE_ID");
  writePhoneRelayReply(w, relayRead(desk, sharePath(*id), 5s));
}

// ---- /api/v05/share/prepare ----

struct PrepareBody {
  std::string sourceArtifactID, shareText, summary, title;
};

void bindFields(RecordFields& fields, PrepareBody& b) {
  fields.add("source_artifact_id", b.sourceArtifactID)
      .add("share_text", b.shareText)
      .add("summary", b.summary)
      .add("title", b.title);
}

void handlePrepare(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  PrepareBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const std::string source = trimmed(b.sourceArtifactID);
  std::string text = trimmed(b.shareText);
  if (text.empty()) text = trimmed(b.summary);
  if (source.empty() || text.empty()) return writeRelayRefusal(w, "请选择来源作品并填写分享摘录内容");
  Json upstream{{"source_artifact_id", source}, {"share_text", text}};
  if (std::string title = trimmed(b.title); !title.empty()) upstream["title"] = std::move(title);
  writePhoneRelayReply(w, relayWrite(desk, kSharesPath, std::move(upstream), "desk-share-prep", 8s));
}

// ---- /api/v05/share/action ----

struct ShareActionBody {
  std::string id, action, expectedHead, deferCondition, reason;
};

void bindFields(RecordFields& fields, ShareActionBody& b) {
  fields.add("id", b.id)
      .add("action", b.action)
      .add("expected_head", b.expectedHead)
      .add("defer_condition", b.deferCondition)
      .add("reason", b.reason);
}

constexpr auto kShareLookupLimit = 4s;
constexpr auto kGrantLimit = 8s;

// What an action needs to know of its share before it is posted.
struct ShareFacts {
  std::string head;
  SourceRef source;
  bool delivering = false;  // send_local: the source ids are needed too

  bool complete() const {
    return !head.empty() && (!delivering || (!source.artifactID.empty() && !source.versionID.empty()));
  }
  void fillHead(const Json* record) {
    if (head.empty()) head = shareExpectedHeadOf(record);
  }
};

// The share's detail: its `share` gives the head and the source, then `data` or the document the head.
void readShareDetail(Desktop& desk, const std::string& escapedID, ShareFacts& facts) {
  const PhoneReply read = relayRead(desk, sharePath(escapedID), kShareLookupLimit);
  if (!relayable(read)) return;
  const Json* data = jsonObject(read.doc->members(), "data");
  if (const Json* share = data ? jsonObject(*data, "share") : nullptr) {
    facts.fillHead(share);
    facts.source = shareSourceRefOf(share);
  }
  facts.fillHead(data);
  facts.fillHead(&read.doc->members());
}

// The inbox entry whose id (else share_id) is the share's.
const Json* findInInbox(const Json& list, const std::string& id) {
  for (const Json& entry : list) {
    if (!entry.is_object()) continue;
    std::string entryID = trimmed(jsonString(entry, "id"));
    if (entryID.empty()) entryID = trimmed(jsonString(entry, "share_id"));
    if (entryID == id) return &entry;
  }
  return nullptr;
}

// The inbox: the share's entry among `items`, then `shares`; failing that, `data` gives the head.
void readShareInbox(Desktop& desk, const std::string& id, ShareFacts& facts) {
  const PhoneReply read = relayRead(desk, kSharesPath, kShareLookupLimit);
  const Json* data = relayable(read) ? jsonObject(read.doc->members(), "data") : nullptr;
  if (data == nullptr) return;
  for (std::string_view listKey : {"items", "shares"}) {
    const Json* list = jsonMember(*data, listKey);
    if (list == nullptr || !list->is_array()) continue;
    if (const Json* entry = findInInbox(*list, id)) {
      facts.fillHead(entry);
      if (facts.source.artifactID.empty() || facts.source.versionID.empty()) facts.source = shareSourceRefOf(entry);
    }
    if (facts.complete()) break;
  }
  facts.fillHead(data);
}

// Asks for the grant when the delivery names its source and the settings name both roots.
void grantDisclosure(Desktop& desk, const SourceRef& source) {
  const Config cfg = desk.config().current();
  if (source.artifactID.empty() || source.versionID.empty()) return;
  if (trimSpace(cfg.root).empty() || trimSpace(cfg.dayRoot).empty()) return;
  requestDisclosureGrant(desk.py(), cfg,
                         {.root = trimmed(cfg.root),
                          .dayRoot = trimmed(cfg.dayRoot),
                          .sourceArtifactID = source.artifactID,
                          .sourceVersionID = source.versionID,
                          .opKey = mintOpKey("desk-disc")},
                         kGrantLimit);
}

void handleShareAction(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  ShareActionBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const std::string id = trimmed(b.id);
  std::string action = trimmed(b.action);
  if (action == "deliver") action = "send_local";
  const auto escapedID = relayPathID(id);
  if (!escapedID || (action != "send_local" && action != "defer" && action != "drop")) {
    return writeRelayRefusal(w, "无效的分享操作");
  }
  ShareFacts facts{.head = trimmed(b.expectedHead), .source = {}, .delivering = action == "send_local"};
  if (facts.head.empty() || facts.delivering) readShareDetail(desk, *escapedID, facts);
  if (!facts.complete()) readShareInbox(desk, id, facts);
  if (facts.delivering) grantDisclosure(desk, facts.source);

  Json upstream{{"action", action}, {"expected_head", facts.head}};
  if (action == "defer") {
    std::string condition = trimmed(b.deferCondition);
    upstream["defer_condition"] = condition.empty() ? "稍后空闲时再看" : condition;
  }
  if (std::string reason = trimmed(b.reason); !reason.empty()) upstream["reason"] = std::move(reason);
  writePhoneRelayReply(w, relayWrite(desk, sharePath(*escapedID) + "/actions", std::move(upstream), "desk-share-act", 8s));
}

}  // namespace

void registerShareRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/share", handleShare);
  bindRelay(bindings, "/api/v05/share/prepare", handlePrepare);
  bindRelay(bindings, "/api/v05/share/action", handleShareAction);
}

}  // namespace velkin
