// Where a work's reply from the day service names the work: its id, the version id and the
// version number, wherever the service put them. Pure.
#pragma once

#include "common/json.h"

#include <cstdint>
#include <string>

namespace velkin {

struct ArtifactMeta {
  std::string artifactID;
  std::string versionID;
  std::int64_t versionNumber = 1;
};

// The candidates, in order: the reply; then for each of its members data, project, artifact,
// commit and version that is an object, that object followed by its own project, artifact,
// commit and version objects. The id is the first non-empty text artifact_id, else id, of the
// walk; the version id likewise version_id, else head_version_id; the version number is the last
// candidate's version_number whose integer part (toward zero) is above 0 and exact (at most
// 2^53 - 1 for a fraction), else 1. No reply (or one that is no object) gives empty ids and 1.
ArtifactMeta extractArtifactMetaFromDoc(const Json* reply);

}  // namespace velkin
