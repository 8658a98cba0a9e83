// What of the companion's life the partner (the user) never sees, and the writer through which the
// partner routes answer.
//
// Three rules, each for its own families; they are not interchangeable:
//  - isSubjectPrivateKeyForPartner: member names that never reach the partner. Every partner reply
//    is walked with it (scrubPartnerSubjectPrivacyDeepDepth) by the partner-safe writer
//    (partner_safe_writer.h). The same walk drops every entry the day service marks as the
//    subject's alone: an object (a member's value or an array element, at any level below the
//    value handed in) holding "subject_only": true, or a "scope" or "visibility" that is
//    "subject_only" (member names and the text trimmed, any case). Hidden and unshared entries
//    are left to the family scrubbers: some partner views name such zones on purpose.
//  - isV04PrivateKeyName: a stricter name rule with a caller's extra set (neighbourhood, elastic
//    play, builder try-live and some deep modules).
//  - v08IsPrivateEntry: a whole entry (an object) that is private by its own flags; the v0.8 filter
//    (v08FilterPrivateDeepDepth) drops such entries and hidden or unshared counters.
// Names are compared trimmed (Unicode white space) and lower-cased (Unicode); surviving members keep
// their names exactly as they came.
//
// Depth: the value handed in is level 0; members and elements of a container at level n are at
// level n + 1. Both walkers work on levels 0 to 64. Below that the subject-private walk gives null
// (whatever the value), while the v0.8 filter hands the rest back unfiltered.
//
// Every reply here is a generic JSON value, so the walks look into every object and array. A walk
// of a value the caller keeps (const&) gives a fresh copy and leaves the input as it was; a walk of
// a value handed over (&&, or by value to the writer) drops members where they stand, with no copy.
#pragma once

#include "common/json.h"
#include "server/reply_writer.h"

#include <span>
#include <string_view>

namespace velkin {

inline constexpr int kPartnerWalkMaxDepth = 64;

bool isSubjectPrivateKeyForPartner(std::string_view key);

// A copy of value without subject-private members and subject-only entries at any level; null at
// level 65 and below. Array elements go only when they are subject-only entries (a nulled element
// stays as null). Callers start at depth 0; a value that is itself a subject-only entry below
// level 0 gives null.
Json scrubPartnerSubjectPrivacyDeepDepth(const Json& value, int depth);
Json scrubPartnerSubjectPrivacyDeepDepth(Json&& value, int depth);
// The same walk from level 0 (null stays null). The last step of many family scrubbers.
Json scrubPartnerMapDeep(const Json& object);
Json scrubPartnerMapDeep(Json&& object);

// Member names (trimmed, lower case) that one route's replies keep although the key rule marks
// them private, because the route's own contract shows them to the partner (an action receipt's
// operation_key, a reading material's private_head). Empty for every other route.
using PartnerKeptNames = std::span<const std::string_view>;

// The walk of a whole reply (level 0) where it stands, keeping the route's kept names.
void scrubPartnerReplyInPlace(Json& reply, PartnerKeptNames kept = {});
void scrubPartnerReplyInPlace(OrderedJson& reply, PartnerKeptNames kept = {});

// The partner-safe writer: writeJSON of the subject-private walk of value (partner_safe_writer.cpp).
void writePartnerV07JSON(ReplyWriter& w, int status, Json value);

// extraLowerCase: further private names, written in lower case (empty: none).
bool isV04PrivateKeyName(std::string_view key, std::span<const std::string_view> extraLowerCase = {});

// An object the day service marks as the subject's alone, in any of the three forms above. Code
// that reshapes entries into a reply of its own asks this of each entry first: once reshaped, the
// walk can no longer see the mark.
bool isSubjectOnlyEntry(const Json& entry);

// An object whose own flags mark it private (a subject-only entry among them); anything that is
// not an object is not.
bool v08IsPrivateEntry(const Json& entry);
// A copy without members named hidden_..., unshared_... or private_count, and without private
// entries (as member values or array elements). Below level 64 the value comes back unfiltered.
Json v08FilterPrivateDeepDepth(const Json& value, int depth);
Json v08FilterPrivateDeepDepth(Json&& value, int depth);

}  // namespace velkin
