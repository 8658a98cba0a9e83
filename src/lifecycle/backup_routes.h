// /api/v07/backup: whole snapshots of the backend profile and the day root, as gzip tar archives
// in <app-data>/backups (made 0700 on every request). Every reply goes through
// writePartnerV07JSON.
//   GET                       {ok, backup_dir, backups, items}: the snapshots (regular files of
//                             the folder, never links), newest first
//   POST {action: "create"}   one tar run at a time; {ok, created, name, path, size_bytes, size_kb,
//                             day_root_included, backup_dir, backups, items}
//   POST {action: "restore", name}
//                             of a snapshot only, after the member check (no links, special or
//                             set-id members, no unsafe names, nothing outside the current profile
//                             and day root) and the size check (the members add up to no more than
//                             the restore ceiling and the free space there), before anything is
//                             extracted: {ok, name, message}
//   POST {action: "open_dir"} the folder in the file manager: {ok, backup_dir}
// Refusals are 200 {ok: false, reason}; a bad body 400 BAD_JSON; other methods 405 {ok: false}.
#pragma once

namespace velkin {

class PartnerRouteBindings;

void registerBackupRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
