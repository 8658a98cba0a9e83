// The companion's identity (the subject's name and pronoun) as the living layer reads it. The
// living layer does not read the identity file itself: start-up hands it a source.
#pragma once

#include <string>

namespace velkin {

// The companion's name and pronoun as the identity file gives them ("TA" for each when unset).
struct SubjectIdentity {
  std::string name = "TA";
  std::string pronoun = "TA";
  bool stored = false;  // the identity file exists
};

class SubjectIdentitySource {
 public:
  virtual ~SubjectIdentitySource() = default;
  // Never fails: an unreadable identity gives "TA" and "TA".
  virtual SubjectIdentity readSubjectIdentity() const = 0;
};

// Stands in where no identity file is read: always "TA" and "TA".
class UnnamedSubject final : public SubjectIdentitySource {
 public:
  SubjectIdentity readSubjectIdentity() const override { return {}; }
};

}  // namespace velkin
