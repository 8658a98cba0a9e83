// A companion identity fixed by the test, for code that reads it through a SubjectIdentitySource.
#pragma once

#include "living/kit/subject_identity.h"

namespace velkin {

class FixedSubject final : public SubjectIdentitySource {
 public:
  FixedSubject() = default;  // no identity file: "TA" and "TA"
  explicit FixedSubject(SubjectIdentity identity) : identity_(std::move(identity)) {}
  SubjectIdentity readSubjectIdentity() const override { return identity_; }

 private:
  SubjectIdentity identity_;
};

}  // namespace velkin
