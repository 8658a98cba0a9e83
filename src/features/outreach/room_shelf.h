// The room display's own sections, shaped from the phone reads the handler made: the shelf (what the
// companion carries and what stands in its room, without the furniture), the desk reading with the
// project being written, and the wall photos. Pure functions; nothing here reads or waits.
//
// Non-list and non-object entries are skipped and values are taken by type, never converted. A
// read that failed (or gave no document) leaves its section at its start value.
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// Display labels of the item ids the town ships, before the world package adds its own.
const std::map<std::string, std::string>& shelfLabelMap();

// Id prefixes of fixed room pieces (beds, doors, walls ...), tested in this order.
const std::vector<std::string_view>& roomFixturePrefixes();

// After trimming: true for the empty text; false as soon as a non-ASCII character occurs;
// otherwise true exactly when the text holds an ASCII letter and a digit, "-" or "_".
bool looksLikeRawID(std::string_view text);

// What one request knows while it builds the shelf: the labels (built-in plus the package's), the
// lower-cased ids of the package's fixtures, and the lower-cased keys of the items already listed.
struct ShelfContext {
  std::map<std::string, std::string> labels = shelfLabelMap();
  std::set<std::string> fixtures;
  std::set<std::string> seen;

  // The id trimmed and lower-cased is a package fixture or starts with a fixture prefix.
  bool isRoomFixture(std::string_view id) const;
  // The first usable candidate: its label, the label of its lower-cased form, else itself when
  // it does not look like a raw id. "" when none is usable.
  std::string pickShelfLabel(const std::vector<std::string>& candidates) const;
  // Whether none of the keys (trimmed, lower-cased, blanks ignored) was seen; when none was, all
  // are recorded.
  bool markSeenIfNew(const std::vector<std::string>& keys);
};

// The context of a request: the built-in labels plus, when the package bundle came in time, the
// fixtures and labels of its `objects` list.
ShelfContext shelfContextFor(const Json* bundle);

// The shelf: the inventory's items first, then the room's objects, each once.
Json buildShelfItems(ShelfContext& context, const PhoneReply& inventory, const PhoneReply& world);

// The desk's reading keys from the reading-material read ({} when it gave no title).
Json buildDeskReading(const PhoneReply& material);

// The desk presence's data when that read answered (ok true and a data object), else null.
const Json* deskPresenceData(const PhoneReply& deskPresence);
// The project on the desk (`current_work` with `available` true) of the desk presence's data.
std::optional<Json> activeProjectFromDesk(const Json& deskData);
// The first project of the projects list, when it starts with an object.
std::optional<Json> activeProjectFromProjects(const PhoneReply& projects);

// The wall: of the album's first four items, those with an artifact id (else an id); the image
// address carries the id as an escaped query value.
Json buildWallPhotos(const PhoneReply& album);

}  // namespace velkin
