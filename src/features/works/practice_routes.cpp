// Reference materials and the shared practice that rests on one of them.
//   /api/v05/material/import         POST  {title, text, source_kind, origin}: a reference text
//   /api/v05/shared-practice/work    any   ?id=  one practice
//   /api/v05/shared-practice/open    POST  {source_artifact_id, source_version_id, title, text}
//   /api/v05/shared-practice/action  POST  {id, action, expected_head, text, reason}: "submit",
//                                          "modify", "pause" or "end", matched as written
//
// A practice always rests on one version of a material. Opened without one, the practice's own
// title and text become a new material first; opened with a material but no version, the
// material's document, then the share sources, name it. Lookups that fail only leave an id
// empty, which ends in the refusal; a material made for a practice that is then refused stays.
#include "common/text.h"
#include "features/works/relay_frame.h"
#include "features/works/social_lookups.h"
#include "features/works/works_routes.h"
#include "living/kit/phone_paths.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <vector>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDesktopOrigin = "使用者在桌面端提供";

// ---- /api/v05/material/import ----

struct MaterialImportBody {
  std::string title, text, sourceKind, origin;
};

void bindFields(RecordFields& fields, MaterialImportBody& b) {
  fields.add("title", b.title).add("text", b.text).add("source_kind", b.sourceKind).add("origin", b.origin);
}

// Only "fictional", as written, stays; every other kind is the user's own.
void handleMaterialImport(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  MaterialImportBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const std::string title = trimmed(b.title);
  const std::string text = trimmed(b.text);
  if (title.empty() || text.empty()) return writeRelayRefusal(w, "资料标题与正文不能为空");
  const std::string origin = trimmed(b.origin);
  const Json upstream{{"title", title},
                      {"text", text},
                      {"source_kind", trimmed(b.sourceKind) == "fictional" ? "fictional" : "user_supplied"},
                      {"origin", origin.empty() ? std::string(kDesktopOrigin) : origin}};
  writePhoneRelayReply(w, relayWrite(desk, kMaterialsPath, upstream, "desk-mat", 10s));
}

// ---- /api/v05/shared-practice/work ----

void handleWork(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  const auto id = relayPathID(relayQuery(r, "id"));
  if (!id) return writeRelayBadQuery(w, "INVALID_WORK_ID");
  writePhoneRelayReply(w, relayRead(desk, phoneItemPath(kSharedPracticeWorksPath, *id), 6s));
}

// ---- /api/v05/shared-practice/open ----

struct OpenBody {
  std::string sourceArtifactID, sourceVersionID, title, text;
};

void bindFields(RecordFields& fields, OpenBody& b) {
  fields.add("source_artifact_id", b.sourceArtifactID)
      .add("source_version_id", b.sourceVersionID)
      .add("title", b.title)
      .add("text", b.text);
}

// Where a material document names its material: the objects material, artifact, source and item
// inside data, then data, then the document itself.
std::vector<const Json*> materialPlaces(const Json& doc) {
  const Json* data = jsonObject(doc, "data");
  std::vector<const Json*> places;
  if (data != nullptr) {
    for (std::string_view key : {"material", "artifact", "source", "item"}) {
      if (const Json* inner = jsonObject(*data, key)) places.push_back(inner);
    }
    places.push_back(data);
  }
  places.push_back(&doc);
  return places;
}

// A new material of the practice's own title and text; each id still empty is filled from the
// first place of the reply that names it, whatever the reply's ok.
void createPracticeMaterial(Desktop& desk, const std::string& title, const std::string& text, SourceRef& ref) {
  const Json upstream{{"title", title}, {"text", text}, {"source_kind", "user_supplied"}, {"origin", kDesktopOrigin}};
  const PhoneReply made = relayWrite(desk, kMaterialsPath, upstream, "desk-sp-mat", 8s);
  if (!relayable(made)) return;
  for (const Json* place : materialPlaces(made.doc->members())) {
    const SourceRef found = materialRefOf(place);
    if (ref.artifactID.empty()) ref.artifactID = found.artifactID;
    if (ref.versionID.empty()) ref.versionID = found.versionID;
  }
}

// The version the material's own document names.
std::string versionFromMaterial(Desktop& desk, const std::string& artifactID) {
  const auto escaped = relayPathID(artifactID);
  if (!escaped) return "";
  const PhoneReply read = relayRead(desk, phoneItemPath(kMaterialsPath, *escaped), 4s);
  if (!relayable(read)) return "";
  for (const Json* place : materialPlaces(read.doc->members())) {
    if (std::string version = materialRefOf(place).versionID; !version.empty()) return version;
  }
  return "";
}

// The version the share sources give the material: the first entry of sources, items, then
// materials naming exactly this artifact and some version.
std::string versionFromShareSources(Desktop& desk, const std::string& artifactID) {
  const PhoneReply read = relayRead(desk, kShareSourcesPath, 4s);
  const Json* data = relayable(read) ? jsonObject(read.doc->members(), "data") : nullptr;
  if (data == nullptr) return "";
  for (std::string_view listKey : {"sources", "items", "materials"}) {
    const Json* list = jsonMember(*data, listKey);
    if (list == nullptr || !list->is_array()) continue;
    for (const Json& entry : *list) {
      if (!entry.is_object()) continue;
      const SourceRef found = materialRefOf(&entry);
      if (found.artifactID == artifactID && !found.versionID.empty()) return found.versionID;
    }
  }
  return "";
}

void handleOpen(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  OpenBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const std::string title = trimmed(b.title);
  const std::string text = trimmed(b.text);
  if (title.empty() || text.empty()) return writeRelayRefusal(w, "请填写共同实践标题与首段内容");
  SourceRef ref{trimmed(b.sourceArtifactID), trimmed(b.sourceVersionID)};
  if (ref.artifactID.empty()) createPracticeMaterial(desk, title, text, ref);
  if (!ref.artifactID.empty() && ref.versionID.empty()) ref.versionID = versionFromMaterial(desk, ref.artifactID);
  if (!ref.artifactID.empty() && ref.versionID.empty()) ref.versionID = versionFromShareSources(desk, ref.artifactID);
  if (ref.artifactID.empty() || ref.versionID.empty()) {
    return writeRelayRefusal(w, "请选择一份参考资料并填写共同实践标题与首段内容");
  }
  const Json upstream{
      {"source_artifact_id", ref.artifactID}, {"source_version_id", ref.versionID}, {"title", title}, {"text", text}};
  writePhoneRelayReply(w, relayWrite(desk, kSharedPracticePath, upstream, "contact_op:sp-open", 10s));
}

// ---- /api/v05/shared-practice/action ----

struct PracticeActionBody {
  std::string id, action, expectedHead, text, reason;
};

void bindFields(RecordFields& fields, PracticeActionBody& b) {
  fields.add("id", b.id)
      .add("action", b.action)
      .add("expected_head", b.expectedHead)
      .add("text", b.text)
      .add("reason", b.reason);
}

// submit and modify carry the new text; pause and end a reason.
void handlePracticeAction(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  PracticeActionBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const auto id = relayPathID(b.id);
  if (!id) return writeRelayRefusal(w, "无效的共同实践 ID");
  const std::string action = trimmed(b.action);
  Json upstream{{"action", action}};
  if (action == "submit" || action == "modify") {
    std::string text = trimmed(b.text);
    if (text.empty()) return writeRelayRefusal(w, "提交或修改的内容不能为空");
    upstream["text"] = std::move(text);
  } else if (action == "pause" || action == "end") {
    addRelayText(upstream, "reason", trimmed(b.reason));
  } else {
    return writeRelayRefusal(w, "不支持的共同实践操作：" + action);
  }
  addRelayText(upstream, "expected_head", trimmed(b.expectedHead));
  writePhoneRelayReply(w, relayWrite(desk, phoneItemPath(kSharedPracticeWorksPath, *id) + "/actions",
                                     std::move(upstream), "contact_op:sp-act", 10s));
}

}  // namespace

void registerPracticeRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/material/import", handleMaterialImport);
  bindRelay(bindings, "/api/v05/shared-practice/work", handleWork);
  bindRelay(bindings, "/api/v05/shared-practice/open", handleOpen);
  bindRelay(bindings, "/api/v05/shared-practice/action", handlePracticeAction);
}

}  // namespace velkin
