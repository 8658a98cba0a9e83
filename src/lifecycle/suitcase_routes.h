// /api/v07/suitcase: the companion's portable suitcases in <app-data>/backups (made 0700 on every
// request). JSON replies go through writePartnerV07JSON; errors are {ok: false, error, reason}.
//   GET                        {ok, files, suitcases (the same list, newest first), backup_dir}
//   GET ?download=<name>       the file itself (zip or JSON) as an attachment, read from the
//                              descriptor that passed the regular-file check (O_NOFOLLOW)
//   POST {action: "export", profile_mode, keep_practice, keep_skill_ids, leave_behind_note}
//                              the day service's migration bundle (else a local one) written as a
//                              new archive: {ok, file_name, filename, name, download_url, size,
//                              size_bytes, summary}; when the local bundle was written also
//                              local_fallback with local_only, upstream_error or upstream_status
//   POST {action: "import", file_name | archive_base64 | bundle_json}
//                              hands the bundle to the day service, then brings identity, SOUL.md,
//                              the window title, the character pack and the gateway in line:
//                              {ok, import_receipt, identity}. A receipt the day service did not
//                              write says why: local_only, upstream_error or upstream_status.
// Exports and imports run one at a time: another POST meanwhile gets 409 SUITCASE_BUSY at once.
// A refused import changes nothing local.
#pragma once

namespace velkin {

class PartnerRouteBindings;

void registerSuitcaseRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
