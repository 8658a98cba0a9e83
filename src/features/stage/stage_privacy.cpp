/*
 * Copies a JSON value while leaving out or closing what the stage must not show.
 * scrubStageExtraPrivacyDepth and scrubStageObject call each other, one choosing by the kind of
 * value and the other by member name, and pass the level along so that the walk stops at a fixed
 * depth. Whether an object is a private drawer is settled for each object from its own members.
 */
#include "features/stage/stage_privacy.h"

#include "common/text.h"
#include "living/kit/privacy_filter.h"

#include <string>
#include <string_view>

namespace velkin {

namespace {

std::string testedName(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

// A missing or non-string member compares as empty text, so it cannot match the non-empty words
// asked for here.
bool textEquals(const Json& object, std::string_view key, std::string_view wanted) {
  const auto it = object.find(key);
  const Json* value = it == object.end() ? nullptr : &*it;
  const std::string_view text = value != nullptr && value->is_string()
                                    ? trimSpace(value->get_ref<const std::string&>())
                                    : std::string_view{};
  return equalFoldUnicode(text, wanted);
}

bool isPrivateDrawer(const Json& object) {
  return textEquals(object, "zone_id", "subject_private_drawer") || textEquals(object, "storage_status", "PRIVATE");
}

// Takes both spellings: the fixed names are compared with the trimmed, lower-cased one, while the
// partner check gets the key as written.
bool isStagePrivateName(std::string_view tested, std::string_view key) {
  return tested == "solo" || tested == "unshared_count" || tested == "hidden_count" ||
         tested.starts_with("private_") || tested.starts_with("secret_") || tested.starts_with("diary_ref") ||
         isSubjectPrivateKeyForPartner(key);
}

bool isDrawerContents(std::string_view tested) {
  return tested == "items" || tested == "objects" || tested == "entries" || tested == "contents";
}

Json closedDrawer() {
  return {{"item_count", nullptr},
          {"zone_id", "subject_private_drawer"},
          {"storage_status", "PRIVATE"},
          {"label_cn", "私人空间 · 不对外展开"}};
}

Json scrubStageObject(const Json& object, int depth) {
  // Settled before the loop, because the member that marks the drawer may come after the ones to
  // be dropped.
  const bool privateDrawer = isPrivateDrawer(object);
  Json copy = Json::object();
  for (const auto& [key, value] : object.items()) {
    const std::string tested = testedName(key);
    if (isStagePrivateName(tested, key)) continue;
    if (tested == "subject_private_drawer") {
      if (value.is_object()) copy[key] = closedDrawer();
      continue;
    }
    if (privateDrawer && tested == "item_count") {
      copy[key] = nullptr;
      continue;
    }
    if (privateDrawer && isDrawerContents(tested)) continue;
    copy[key] = scrubStageExtraPrivacyDepth(value, depth + 1);
  }
  // Covers a drawer that came without a count: {"storage_status":"PRIVATE","items":[1,2]} loses
  // items yet still ends up with item_count null.
  if (privateDrawer) copy["item_count"] = nullptr;
  return copy;
}

}  // namespace

Json scrubStageExtraPrivacyDepth(const Json& value, int depth) {
  if (value.is_null() || depth > kStagePrivacyMaxDepth) return value;
  if (value.is_object()) return scrubStageObject(value, depth);
  if (value.is_array()) {
    Json copy = Json::array();
    for (const Json& element : value) copy.push_back(scrubStageExtraPrivacyDepth(element, depth + 1));
    return copy;
  }
  return value;
}

}  // namespace velkin
