// The companion's name and pronoun for the partner routes' sentences, read from the identity file
// anew at every call (with the settings as they are at that call).
#pragma once

#include "living/kit/subject_identity.h"

namespace velkin {

class ConfigStore;
class WslHost;

class IdentityFileSubject final : public SubjectIdentitySource {
 public:
  IdentityFileSubject(const WslHost& host, const ConfigStore& config) : host_(host), config_(config) {}
  SubjectIdentity readSubjectIdentity() const override;

 private:
  const WslHost& host_;
  const ConfigStore& config_;
};

}  // namespace velkin
