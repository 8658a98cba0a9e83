/*
 * Shapes the day story into the partner's reply, filtering the working document first and only
 * then picking the story list, so the items lifted to the top have passed the filter as well.
 */
#include "features/outreach/day_story.h"

#include "features/outreach/v07_pick.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

Json storyListOf(const Json& view) {
  for (const std::string_view key : {"story_items", "items"}) {
    // The first name holding a list wins, even an empty one: `story_items` [] hides a filled
    // `items`.
    const Json* list = jsonMember(view, key);
    if (list && list->is_array()) return *list;
  }
  return Json::array();
}

}  // namespace

Json shapeDayStory(const Json& storyDocument) {
  Json view = scrubPartnerSubjectPrivacyDeepDepth(v07WorkingDocument(storyDocument), 0);
  if (!view.is_object()) view = Json::object();
  Json items = storyListOf(view);
  view["story_items"] = items;
  // Braced members are evaluated left to right, so `summary` must stay before `data`, which moves
  // the view away.
  return Json{{"ok", true},
              {"supported", true},
              {"story_items", std::move(items)},
              {"summary", jsonMemberOrNull(view, "summary")},
              {"data", std::move(view)}};
}

Json dayStoryUnavailable() {
  return Json{{"ok", true},
              {"supported", false},
              {"unavailable", true},
              {"story_items", Json::array()},
              {"data", Json{{"story_items", Json::array()}}}};
}

}  // namespace velkin
