// How the partner routes name the companion (the subject) in their sentences.
//
// The identity is read anew at every call, so a new name or pronoun shows from the next sentence
// on. The living layer does not read the identity file itself: the application hands it a source
// (conversation/identity/identity_subject.h), reached through Desktop::identity().
#pragma once

#include <string>

namespace velkin {

// The companion's name and pronoun as the identity file gives them ("TA" for each when unset).
struct SubjectIdentity {
  std::string name = "TA";
  std::string pronoun = "TA";
  bool stored = false;  // an identity file exists (the values may still be "TA")
};

class SubjectIdentitySource {
 public:
  virtual ~SubjectIdentitySource() = default;
  // Never fails: an unreadable identity gives "TA" and "TA".
  virtual SubjectIdentity readSubjectIdentity() const = 0;
};

// The pronoun trimmed; "TA" when that is empty.
std::string subjectPronounOf(const SubjectIdentity& identity);
// The name trimmed when it is neither empty nor exactly "TA"; else the trimmed pronoun when not
// empty; else "TA".
std::string subjectDisplayNameOf(const SubjectIdentity& identity);

std::string subjectPronoun(const SubjectIdentitySource& source);
std::string subjectDisplayName(const SubjectIdentitySource& source);

}  // namespace velkin
