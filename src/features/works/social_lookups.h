// What the social routes look up in the day service's documents before they post: a share's
// current head and the work version it was cut from, and the artifact and version a material
// document names. Pure: each takes a document (or a part of one) and gives the values it finds,
// never anything else.
//
// Every lookup takes keys in a fixed order and passes over a key that holds the wrong type or a
// text that is blank once trimmed; a record that is missing or no object gives empty results.
#pragma once

#include "common/json.h"

#include <string>

namespace velkin {

// The head of a share: the first of head_version_id, current_head_version_id, head, state_head,
// expected_head, revision, source_version_id that holds a number or a text. A number gives its
// integer part in decimal (3.9 gives "3"), a text is trimmed. "" when none does.
std::string shareExpectedHeadOf(const Json* record);

struct SourceRef {
  std::string artifactID;
  std::string versionID;
  bool operator==(const SourceRef&) const = default;
};

// The work version a share was cut from: its object `source` when that names both an artifact
// (artifact_id, else source_artifact_id) and a version (version_id, else source_version_id);
// otherwise the record's own source_artifact_id and source_version_id, either possibly "".
SourceRef shareSourceRefOf(const Json* record);

// The artifact and version a material document or record names, each the first text among:
//   artifact  artifact_id, source_artifact_id, material_id, id
//   version   version_id, head_version_id, source_version_id, source_revision, latest_version_id,
//             head; failing those, the first element of an array `versions`, when it is an
//             object: its version_id, id, revision
SourceRef materialRefOf(const Json* record);

}  // namespace velkin
