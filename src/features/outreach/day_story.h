// The day story: the companion's timeline of today (what it did, where and why) as the day
// service keeps it, in the partner's view, with the story items lifted to the top. Pure shaping;
// the route (day_story_route.h) reads the story.
#pragma once

#include "common/json.h"

namespace velkin {

// The reply while the story is available, from the story read's document:
//   {ok: true, supported: true, story_items, summary, data}
// The working document (its `data` object, else itself) passes the partner privacy filter; one
// that is not an object then becomes {}. The story list is its `story_items` list, else its
// `items` list, else []; it is set as data.story_items too (data keeps its `items`). `summary` is
// the view's own (null when absent).
Json shapeDayStory(const Json& storyDocument);

// The reply while it is not: {ok: true, supported: false, unavailable: true, story_items: [],
// data: {story_items: []}}.
Json dayStoryUnavailable();

}  // namespace velkin
