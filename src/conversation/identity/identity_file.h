// The identity file .velkin-desktop.json in the backend profile: the companion's display name,
// the pronoun others use for it, and the hash of the SOUL.md the desktop generated last.
//
// The file is one JSON object {"name", "pronoun", "soul_hash"} in this order, two-space
// indentation, mode 0600, written whole through the share (a unique temporary file renamed over
// it) into the profile folder, which is created (0700) when missing.
//
// Everything that writes the identity file or SOUL.md (WriteIdentity, WriteSOUL, the pack sync)
// holds the identity lock (lockIdentity) from its read of the current state to its last write,
// so that two of them never interleave. Reading takes no lock.
#pragma once

#include "common/result.h"

#include <mutex>
#include <string>

namespace velkin {

struct Config;
class RecordFields;
class WslHost;

struct Identity {
  std::string name = "TA";
  std::string pronoun = "TA";
  std::string soulHash;  // SHA-256 (64 lower-case hex digits) of the SOUL.md last generated; "" when none
};

// "name", "pronoun", "soul_hash".
void bindFields(RecordFields& fields, Identity& identity);

// The identity file as the host's share names it.
std::string identityPath(const WslHost& host, const Config& cfg);

// Never fails: a missing, unreadable or undecodable file gives "TA", "TA" and no hash; a name or
// pronoun that is blank after trimming gives "TA"; other values come as stored (untrimmed). A
// UTF-8 byte-order mark is skipped.
Identity ReadIdentity(const WslHost& host, const Config& cfg);

// Writes the identity file whole.
Status writeIdentityFile(WslHost& host, const Config& cfg, const Identity& identity);

// Held across a read-modify-write of the identity file and SOUL.md.
std::unique_lock<std::mutex> lockIdentity(const WslHost& host, const Config& cfg);

}  // namespace velkin
