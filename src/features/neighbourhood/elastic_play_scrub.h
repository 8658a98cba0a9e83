// The partner's view of the companion's playful everyday life (the `data` of the day service's
// /api/phone/v04/elastic-play): what the elastic-play route answers for every read and write.
//
// scrubPartnerV04ElasticPlay(doc): null (or anything but an object) gives null; an object always
// gives a new object, in these steps:
//   1. a deep copy without objects that withhold themselves (`private_only` true, `visibility`
//      "subject_only") and without members named by the v0.4 private rule with
//      v04ElasticPrivateKeys, at every depth ({} when the whole document withholds itself);
//   2. `view` "partner_default", `private_text_included` false;
//   3. `two_phrasings` always {drafts: [], withheld_private: true}, plus what an object there held
//      besides its drafts and candidates;
//   4. `prepared_surprises`: waiting surprises and drafts dropped, revealed ones whole (less the
//      private names), others reduced to their status, `content_withheld` true and their
//      invitation fields; an object there loses its counts and gets `visible_count`;
//   5. the top-level concerns deleted;
//   6. `preserved_work_notes` (and 7. those of `day_direction`, which also loses its private
//      directions and concerns and keeps only its shared optional directions): the notes shared,
//      or written by the partner, without their concerns;
//   8. `personal_projects`: projects with a shared entry, on fixed fields;
//   9. `grounded_alternatives` and 10. `admin_world_edits` on fixed fields;
//  11. top-level annotation counts deleted;
//  12. `distinct_annotations`: only those shared with the partner, each as its annotation view;
//  13. `distinct_annotation_pairs`: each pair on fixed fields with the annotation view of each
//      side it has (the companion's side included), kept when one side has a detail;
//  14. `private_two_phrasings` [] and `withheld_private` true.
// Fixed fields are clipped texts: NUL removed, trimmed, cut to a fixed number of characters; a
// page counts only as an integer from 1 to 100,000. A section given as an object is read through
// its first list among four keys it names (items, ..., entries, list).
//
// Filtered names are compared trimmed and lower-cased; the deciding flags (private_only,
// visibility, shared_with_partner, shared, status, author, author_side), the sections and the
// fixed fields are looked up exactly. The input is never changed.
#pragma once

#include "common/json.h"

#include <array>
#include <string_view>

namespace velkin {

// Added to the v0.4 private rule (isV04PrivateKeyName) by the deep copy and for revealed surprises.
inline constexpr std::array<std::string_view, 5> v04ElasticPrivateKeys = {
    "prepared_waiting_count", "waiting_surprise_count", "hidden_surprise_count", "imagined_reply_cn",
    "private_two_phrasings"};

Json scrubPartnerV04ElasticPlay(const Json& doc);

}  // namespace velkin
