/*
 * Builds the partner's view by setting four received values aside, running the filters over the
 * document, and writing those values back in reduced form. The values come from the unfiltered
 * document, so a boundary state that a filter removed can return. The put-back follows the last
 * filter, so what v08ScrubMatterReadStatus and v08ScrubZoneBoundaryStates emit is exactly what the
 * partner sees. Both can also be called on their own, as they depend only on their argument.
 */
#include "features/traces/view/living_traces_scrub.h"

#include "common/text.h"
#include "features/traces/view/matter_space_scrub.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velkin {

namespace {

// Values are upper-cased before they are compared with these sets, so an entry in lower case would
// never match.
constexpr std::array<std::string_view, 5> kReadStatuses = {"OK", "EMPTY", "READY", "AVAILABLE", "UNAVAILABLE"};
constexpr std::array<std::string_view, 5> kStorageStatuses = {"EMPTY", "PRIVATE", "OCCUPIED", "AVAILABLE",
                                                              "UNAVAILABLE"};
constexpr std::string_view kPrivateDrawerLabel = "私人抽屉";

// A member as it was received, and whether it was there at all.
struct Received {
  // Separates a missing member from a null one: a missing one leaves the object as it is, while a
  // null one reduces to nothing and is erased.
  bool present = false;
  Json value{};
};

Received receivedMember(const Json& object, std::string_view key) {
  const Json* member = jsonMember(object, key);
  return member != nullptr ? Received{true, *member} : Received{};
}

// What steps 10 to 12 put back, taken before any filter ran.
struct Remembered {
  Received status;
  Received boundaries;
  Received spaceStatus;
  Received spaceBoundaries;
};

Remembered remember(const Json& document) {
  Remembered kept{receivedMember(document, "matter_space_read_status"),
                  receivedMember(document, "zone_boundary_states"), {}, {}};
  if (const Json* space = jsonObject(document, "matter_space")) {
    kept.spaceStatus = receivedMember(*space, "matter_space_read_status");
    // Falls back only when the first member is missing, not when its value is unknown. The
    // fallback value is later written under matter_space_read_status, not read_status.
    if (!kept.spaceStatus.present) kept.spaceStatus = receivedMember(*space, "read_status");
    kept.spaceBoundaries = receivedMember(*space, "zone_boundary_states");
  }
  return kept;
}

// Puts back a remembered member in its reduced form; removes it when it reduces to nothing.
template <typename Reduce>
void putBack(Json& object, std::string_view key, const Received& received, const Reduce& reduce) {
  if (!received.present) return;
  if (auto reduced = reduce(received.value)) {
    object[std::string(key)] = std::move(*reduced);
  } else {
    // Erasing also removes whatever the filters had let through under this key.
    object.erase(key);
  }
}

void putBackBoth(Json& object, const Received& status, const Received& boundaries) {
  putBack(object, "matter_space_read_status", status, v08ScrubMatterReadStatus);
  putBack(object, "zone_boundary_states", boundaries, v08ScrubZoneBoundaryStates);
}

std::string upperTrimmed(const Json& entry, std::string_view key) {
  return toUpperUnicode(trimSpace(jsonString(entry, key)));
}

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& set, std::string_view value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// A PRIVATE entry with item_count 3 gives null, so the partner can't learn the count; an EMPTY one
// without a count gives 0, an OCCUPIED one without a count null.
Json itemCount(const Json& entry, const std::string& status) {
  if (status == "PRIVATE" || status == "UNAVAILABLE") return nullptr;
  const Json* count = jsonMember(entry, "item_count");
  if (const auto n = count != nullptr ? v08PreviewInt(*count) : std::nullopt; n && *n >= 0) return *n;
  return status == "EMPTY" ? Json(0) : Json(nullptr);
}

std::optional<Json> boundaryState(const Json& entry, std::string_view fallbackZone) {
  std::string status = upperTrimmed(entry, "storage_status");
  if (status.empty()) status = upperTrimmed(entry, "status");
  // status stands in only for a blank storage_status: an entry with storage_status "OPEN" and
  // status "EMPTY" is dropped.
  if (!oneOf(kStorageStatuses, status)) return std::nullopt;
  std::string zone = trimmed(jsonString(entry, "zone_id"));
  if (zone.empty()) zone = trimmed(fallbackZone);
  std::string label = trimmed(jsonString(entry, "label_cn"));
  if (label.empty() && status == "PRIVATE") label = kPrivateDrawerLabel;
  Json out{{"storage_status", status}};
  if (!zone.empty()) out["zone_id"] = v08CutText(zone, 80);
  if (!label.empty()) out["label_cn"] = v08CutText(label, 60);
  out["item_count"] = itemCount(entry, status);
  return out;
}

void scrubMicrozoneMember(Json& object) {
  v08RewriteMember(object, "microzone_ecology", scrubV08MicrozoneEcology);
}

void dropEmptyInscriptions(Json& view) {
  const auto inscriptions = view.find("inscriptions_by_object");
  if (inscriptions == view.end() || !inscriptions->is_object()) return;
  for (auto it = inscriptions->begin(); it != inscriptions->end();) {
    const bool empty = it->is_null() || (it->is_array() && it->empty());
    // erase gives the iterator after the removed member; stepping on from the erased one would be
    // invalid.
    it = empty ? inscriptions->erase(it) : std::next(it);
  }
}

}  // namespace

std::optional<std::string> v08ScrubMatterReadStatus(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string status = toUpperUnicode(trimSpace(value.get_ref<const std::string&>()));
  if (!oneOf(kReadStatuses, status)) return std::nullopt;
  return status;
}

std::optional<Json> v08ScrubZoneBoundaryStates(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [zone, entry] : value.items()) {
      if (!entry.is_object()) continue;
      // {"desk": {"status": "occupied"}} becomes {"desk": {"storage_status": "OCCUPIED",
      // "zone_id": "desk", "item_count": null}}.
      if (auto kept = boundaryState(entry, zone)) out[zone] = std::move(*kept);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& entry : value) {
      if (!entry.is_object()) continue;
      // With no fallback, a list entry without a zone_id comes out without one.
      if (auto kept = boundaryState(entry, "")) out.push_back(std::move(*kept));
    }
    return out;
  }
  return std::nullopt;
}

Json scrubPartnerV08LivingTraces(const Json& document) {
  if (document.is_null()) return nullptr;
  // Has to precede the filters, since the copies must hold the values as received.
  const Remembered kept = remember(document);
  Json view = v08FilterPrivateDeepDepth(document, 0);
  if (!view.is_object()) view = Json::object();
  if (const auto space = view.find("matter_space"); space != view.end() && space->is_object()) {
    // Collected from the received document because the filtered space no longer holds the dropped
    // entries whose references must go.
    V08HiddenRefs hidden = v08MatterHiddenRefs(v08Member(document, "matter_space"));
    *space = v08ScrubMatterSpace(std::move(*space), &hidden);
  }
  scrubMicrozoneMember(view);
  if (const auto data = view.find("data"); data != view.end() && data->is_object()) scrubMicrozoneMember(*data);
  v08ScrubPreviewPlacement(view);
  dropEmptyInscriptions(view);
  view = scrubPartnerMapDeep(std::move(view));
  // The walk may return something other than an object, and the put-back and the closing members
  // below need one.
  if (!view.is_object()) view = Json::object();
  putBackBoth(view, kept.status, kept.boundaries);
  if (const auto space = view.find("matter_space"); space != view.end() && space->is_object()) {
    // putBack does nothing for a member that was not received, so both are erased first; otherwise
    // one that the filters left here would stay.
    space->erase("matter_space_read_status");
    space->erase("zone_boundary_states");
    putBackBoth(*space, kept.spaceStatus, kept.spaceBoundaries);
  }
  // Written last, so these two replace any members of the same name in the document.
  view["view"] = "partner_default";
  view["private_text_included"] = false;
  return view;
}

}  // namespace velkin
