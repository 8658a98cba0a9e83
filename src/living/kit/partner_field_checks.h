// The small checks the /api/v08 partner routes and their scrubbers share, and that the ecology
// and neighbourhood routes borrow: the member names a partner request may never carry, the test
// for ids that name the companion's private places, the fixed value sets of the room's matter
// space, two optional-value cleaners, the whole-number reader, and the reducers of a placement
// preview and its short effect texts.
//
// Every function is pure; every set is a compile-time table, only ever read. Values of a set are
// written in lower case, and a value is tested trimmed (Unicode white space) and lower-cased
// (Unicode). Characters are code points. "Cut to n" keeps the first n characters of the trimmed
// text, with no mark added.
#pragma once

#include "common/json.h"
#include "living/kit/proxy_kit.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

using V08ValueSet = std::span<const std::string_view>;

// Top-level member names a partner request may never carry, in this order.
inline constexpr std::array<std::string_view, 8> v08ForbiddenPartnerFields = {
    "author_side", "visibility", "uid", "by", "actor", "subject", "capability", "capability_token"};

// The value sets of the room's matter space.
inline constexpr std::array<std::string_view, 8> v08ItemKinds = {
    "ingredient", "prepared_food", "drink", "vessel", "tool", "paper", "keepsake", "everyday"};
inline constexpr std::array<std::string_view, 3> v08CookStates = {"none", "raw", "cooked"};
inline constexpr std::array<std::string_view, 6> v08ThermalStates = {"frozen", "cold", "cool", "room", "warm", "hot"};
inline constexpr std::array<std::string_view, 3> v08AssemblyRoles = {"none", "host_frame", "insert_part"};
inline constexpr std::array<std::string_view, 3> v08FitStatuses = {"none", "fitted", "oversized_unfitted"};
inline constexpr std::array<std::string_view, 3> v08WearStates = {"intact", "loose_edge", "patched"};
inline constexpr std::array<std::string_view, 2> v08LoanStatuses = {"borrowed", "return_box_pending"};
inline constexpr std::array<std::string_view, 6> v08PlacementRelations = {
    "on", "inside", "draped_on", "tucked_in", "leaning_on", "attached_to"};
inline constexpr std::array<std::string_view, 6> v08PostureTags = {
    "neat", "casual_drape", "folded", "half_showing", "upright", "tilted"};
inline constexpr std::array<std::string_view, 4> v08ArrangementPatterns = {"row", "arc", "stack", "cluster"};
inline constexpr std::array<std::string_view, 3> v08WindowStates = {"closed", "ajar", "open"};
inline constexpr std::array<std::string_view, 2> v08LampAngles = {"direct", "soft_side"};

// Whether the text, trimmed and lower-cased, is a member of the set.
bool v08InSet(std::string_view text, V08ValueSet set);

// The object's member, or null when it is absent (or the value is no object): for checks where
// absent and null are alike.
const Json& v08Member(const Json& object, std::string_view key);

// "Cut to n": the trimmed text's first n characters, an invalid byte counting as one and coming
// out as U+FFFD.
std::string v08CutText(std::string_view text, std::size_t n);
// The trimmed text of a string that is not blank; nullopt for anything else.
std::optional<std::string> v08NonBlankText(const Json& value);
// v08CutText of a string that is not blank, as a JSON string; nullopt for anything else.
std::optional<Json> v08NonBlankCut(const Json& value, std::size_t n);
// Removes the member unless it is a boolean.
void v08KeepIfBoolean(Json& object, std::string_view key);
// Sets the member to what `keep` gives for its value, or removes it when that is nothing; an
// absent member stays absent.
template <typename Keep>
void v08RewriteMember(Json& object, std::string_view key, Keep keep) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  std::optional<Json> kept = keep(*it);
  if (kept) {
    *it = std::move(*kept);
  } else {
    object.erase(it);
  }
}

// The first entry of `names` equal to a top-level member name of the request (trimmed and
// lower-cased); "" when none is, and for a value that is not an object. Nested objects are not
// looked into. Callers use the result only as found or not.
std::string v08FirstForbiddenField(const Json& request, V08ValueSet names);
// v08FirstForbiddenField with v08ForbiddenPartnerFields.
std::string v08HasForbiddenPartnerField(const Json& request);

// True for "subject_private_drawer" and for any id that holds "private" or "hidden" (trimmed,
// lower-cased); false for the empty id.
bool v08MatterIDLooksPrivate(std::string_view id);
// The same test, under the name the routes use for target ids.
bool v08MatterPrivateTarget(std::string_view id);

// null: ("", not present, ok); a string whose trimmed, lower-cased form is a member: (that form,
// present, ok); anything else, a blank string included: ("", present, not ok).
OptionalText v08CleanOptionalEnum(const Json& value, V08ValueSet set);

struct OptionalPositive {
  bool present = false;
  bool ok = true;
  double x = 0;
};
// null: (not present, ok, 0); a finite number above 0: (present, ok, it); anything else (0, a
// negative number, a string, a boolean, a container): (present, not ok, 0).
OptionalPositive v08CleanOptionalPositiveFloat(const Json& value);

// A whole number within the signed 64-bit range: an integer value, or a floating-point number
// that is finite and has no fractional part (3 and 3.0, not 3.5). Strings, booleans and unsigned
// or floating values outside the range (2^63 and above) give nullopt.
std::optional<std::int64_t> v08PreviewInt(const Json& value);

// Reduces the preview members of an object in place, only when it has a can_place or a
// mutated_state member: booleans kept; the target parent kept trimmed unless blank or
// private-looking; the label cut to 80 and the blocking reason to 160 when not blank; slot counts
// kept as whole numbers of 0 or more; the effects through v08PreviewEffects, kept when any is
// left. Other members, and any other value, are left as they are.
void v08ScrubPreviewPlacement(Json& object);

// The texts of a list of strings (other elements skipped) or of one string, each cut to 120,
// keeping those that are neither empty nor private-looking, at most six; anything else gives none.
std::vector<std::string> v08PreviewEffects(const Json& value);

}  // namespace velkin
