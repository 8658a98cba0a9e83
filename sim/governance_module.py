"""The stand-in of the backend's governance constants (components/supply/governance.py in a
laid-out root): what the companion may be granted, and to whom.

  DISCLOSE_CAPABILITY                    the capability of disclosing a work
  LOCAL_OWNER_TARGET                     the local owner, to whom a work is disclosed
  disclosure_scope(artifact, version)    the scope of disclosing one version of one work
"""

DISCLOSE_CAPABILITY = "artifact.disclose"
LOCAL_OWNER_TARGET = "local_owner"


def disclosure_scope(artifact_id, version_id):
    return {"kind": "artifact_version", "artifact_id": artifact_id, "version_id": version_id}
