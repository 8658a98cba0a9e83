/*
 * Hands out the Python programs that check, switch, undo, list and generate towns, and the one
 * that launches the world editor. Five are joined from parts: kHead comes first, kMoves follows
 * where the journal is used, and the last part ends by calling main(). A program decodes its
 * input, a JSON object in base64, from the place marked __VELKIN_B64__, and those five answer
 * through emit with a line of JSON. Switch and recovery meet in the journal file: one notes each
 * move before making it, the other walks the steps backwards. The editor launcher stands alone.
 */
#include "living/world/town_snippets.h"

#include <string>

namespace velkin {

namespace {

// What every town program shares: its input, the slug pattern, lenient JSON reads, the current
// town's slug and the one-line reply.
constexpr std::string_view kHead = R"PY(import base64, json, os, re, signal, subprocess, sys, time
from datetime import datetime, timezone

INP = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))
SLUG = re.compile(r"^[a-z0-9][a-z0-9_\-]{1,40}$")


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def read_obj(path):
    try:
        doc = read_json(path)
    except Exception:
        return {}
    return doc if isinstance(doc, dict) else {}


def named(value):
    return isinstance(value, str) and value.strip() not in ("", "world-package")


def first_text(doc, keys, fallback):
    for key in keys:
        value = doc.get(key)
        if isinstance(value, str) and value.strip():
            return value
    return fallback


def current_slug(day_root):
    record = read_obj(os.path.join(day_root, "velkin-active-world.json"))
    if named(record.get("slug")):
        return record["slug"].strip()
    world = read_obj(os.path.join(day_root, "world-package", "world.json"))
    for key in ("world_id", "id", "slug"):
        if named(world.get(key)):
            return world[key].strip()
    return "wuting"


def places_count(topology):
    for key in ("places", "locations"):
        if isinstance(topology.get(key), list):
            return len(topology[key])
    return 0


def emit(doc):
    print(json.dumps(doc, ensure_ascii=False), flush=True)
)PY";

// The journal, whole-file writes, set-aside names and process groups of a switch.
constexpr std::string_view kMoves = R"PY(

def sync_folder(folder):
    fd = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def write_whole(path, doc, indent=None):
    folder = os.path.dirname(path)
    tmp = os.path.join(folder, ".%s.%d.tmp" % (os.path.basename(path), os.getpid()))
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=indent)
        f.write("\n")
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)
    sync_folder(folder)


def aside_name(archive, slug):
    base = os.path.join(archive, "%s.%s" % (slug, datetime.now(timezone.utc).strftime("%Y%m%dT%H%M%SZ")))
    name, n = base, 1
    while os.path.lexists(name):
        n += 1
        name = "%s-%d" % (base, n)
    return name


def proc_stat(pid):
    """(process group, start time) of a process, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8", errors="replace") as f:
            text = f.read()
        fields = text[text.rindex(")") + 2:].split()
        return int(fields[2]), int(fields[19])
    except (OSError, ValueError, IndexError):
        return None


def group_alive(pgid, start):
    """Whether the group recorded with its leader's start time still has members."""
    leader = proc_stat(pgid)
    if leader is not None:
        return leader[1] == start
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = proc_stat(int(entry))
            if stat is not None and stat[0] == pgid:
                return True
    return False


def end_group(group):
    if not isinstance(group, dict):
        return
    pgid, start = group.get("pgid"), group.get("start")
    if not isinstance(pgid, int) or pgid <= 1 or pgid == os.getpgrp():
        return
    if not group_alive(pgid, start):
        return
    try:
        os.killpg(pgid, signal.SIGKILL)
    except OSError:
        return
    for _ in range(100):
        if not group_alive(pgid, start):
            return
        time.sleep(0.05)


def own_group():
    stat = proc_stat(os.getpid())
    return {"pgid": os.getpgrp(), "start": stat[1] if stat else None}


class Journal:
    """The switch's record of what it is about to do, written whole before each step."""

    def __init__(self, path, doc):
        self.path, self.doc = path, doc
        self.save()

    def save(self):
        write_whole(self.path, self.doc)

    def move(self, src, dst):
        if os.path.lexists(dst):
            raise RuntimeError("move target exists: " + os.path.basename(dst))
        self.doc["steps"].append({"move": [src, dst]})
        self.save()
        os.rename(src, dst)

    def init_group(self, group):
        self.doc["steps"].append({"init": group})
        self.save()

    def close(self):
        os.unlink(self.path)
        sync_folder(os.path.dirname(self.path))
)PY";

// Changes nothing on disk, so it can run before a switch. A switch renames the whole day root,
// hence the refusal when that folder holds the program root or the profile: with /srv/day and
// /srv/day/app the rename would carry the program away. realpath sees through links, and the added
// slash keeps /srv/daybook from counting as inside /srv/day. device climbs to the nearest existing
// parent because the archive may not be made yet; the numbers must match since os.rename fails
// between filesystems. A user package wins over a built-in one of the same slug.
constexpr std::string_view kCheck = R"PY(

def within(outer, inner):
    o, i = os.path.realpath(outer), os.path.realpath(inner)
    return i == o or i.startswith(o.rstrip("/") + "/")


def device(path):
    while not os.path.exists(path):
        parent = os.path.dirname(path)
        if parent == path:
            break
        path = parent
    return os.stat(path).st_dev


def main():
    day_root, slug, root = INP["day_root"], INP["slug"], INP["root"]
    for inner in (root, INP.get("profile") or ""):
        if inner and within(day_root, inner):
            return emit({"ok": False, "reason": "DayRoot 路径格式无效"})
    if device(day_root) != device(INP["archive_dir"]):
        return emit({"ok": False, "reason": "小镇存档目录与 DayRoot 不在同一文件系统"})
    user = os.path.join(INP["worlds_dir"], slug)
    builtin = os.path.join(root, "examples", "worlds", slug)
    if os.path.isfile(os.path.join(user, "world.json")):
        target, is_builtin = user, False
    elif os.path.isfile(os.path.join(builtin, "world.json")):
        target, is_builtin = builtin, True
    else:
        return emit({"ok": False, "reason": "找不到小镇世界包：" + slug})
    old = current_slug(day_root)
    world = read_obj(os.path.join(target, "world.json"))
    emit({"ok": True, "target_dir": target, "builtin": is_builtin, "old_slug": old,
          "already_active": os.path.isfile(os.path.join(day_root, "instance.json")) and old == slug,
          "name": first_text(world, ("name", "title"), slug)})


main()
)PY";

// The journal is saved before each rename, so a cut can leave a move noted but not made, never one
// made but not noted. From wuting to harbor, the day root becomes archive/wuting, then
// archive/harbor becomes the day root if it has an instance.json; otherwise init builds a new one.
// An earlier archive/wuting is first set aside under a time-stamped name. The old slug becomes a
// folder name, so one that fails the pattern is replaced by the default. A failed init returns
// with the journal still in place, which is what recovery works from; close comes only after the
// active-world record is written.
constexpr std::string_view kSwitch = R"PY(

# Starts the init command held at a gate, so that its group is in the journal before it runs.
GATE = "import os, sys\nos.read(0, 1)\nos.execv(sys.argv[1], sys.argv[1:])"


def run_init(argv, env, journal, limit):
    gate_r, gate_w = os.pipe()
    proc = subprocess.Popen([sys.executable, "-c", GATE] + argv, stdin=gate_r, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, start_new_session=True, close_fds=True)
    os.close(gate_r)
    stat = proc_stat(proc.pid)
    try:
        journal.init_group({"pgid": proc.pid, "start": stat[1] if stat else None})
        os.write(gate_w, b"g")
    finally:
        os.close(gate_w)
    try:
        out, err = proc.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            pass
        try:
            proc.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        return None, "", "velkin_day init timed out after %ds" % int(limit)
    return proc.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def init_day_root(root, day_root, target, journal, limit):
    py = os.path.join(root, "vendor", "ridiri", ".venv", "bin", "python")
    if not os.path.exists(py):
        py = sys.executable
    base = [py, os.path.join(root, "scripts", "velkin_day.py"), "init", "--root", day_root,
            "--world-package", target, "--lived-needs"]
    env = dict(os.environ, PYTHONPATH=root)
    code, out, err = run_init(base + ["--starter-reading", "--json"], env, journal, limit)
    if code != 0 and "--starter-reading" in err:
        code, out, err = run_init(base + ["--json"], env, journal, limit)
    if code == 0:
        return None
    return (err.strip() or out.strip() or "velkin_day init failed").strip()[:240]


def main():
    root, day_root, slug, target = INP["root"], INP["day_root"], INP["slug"], INP["target_dir"]
    archive, journal_path = INP["archive_dir"], INP["journal"]
    if not os.path.isfile(os.path.join(target, "world.json")):
        return emit({"ok": False, "reason": "世界包缺少 world.json：" + slug})
    old = current_slug(day_root)
    if not SLUG.match(old):
        old = "wuting"
    os.makedirs(archive, exist_ok=True)
    if os.path.exists(day_root) and os.stat(day_root).st_dev != os.stat(archive).st_dev:
        return emit({"ok": False, "reason": "小镇存档目录与 DayRoot 不在同一文件系统"})
    if os.path.lexists(journal_path):
        return emit({"ok": False, "reason": "切换小镇失败：上一次切换尚未复原"})
    journal = Journal(journal_path, {"day_root": day_root, "archive": archive, "slug": slug,
                                     "old_slug": old, "owner": own_group(), "steps": []})
    if os.path.lexists(day_root) and old != slug:
        kept = os.path.join(archive, old)
        if os.path.lexists(kept):
            journal.move(kept, aside_name(archive, old))
        journal.move(day_root, kept)
    restored = False
    archived = os.path.join(archive, slug)
    if os.path.isdir(archived) and not os.path.islink(archived) and os.path.isfile(os.path.join(archived, "instance.json")):
        if os.path.lexists(day_root):
            journal.move(day_root, aside_name(archive, old))
        journal.move(archived, day_root)
        restored = True
    elif not os.path.isfile(os.path.join(day_root, "instance.json")):
        if os.path.lexists(day_root):
            journal.move(day_root, aside_name(archive, old))
        failure = init_day_root(root, day_root, target, journal, float(INP.get("init_limit_s") or 50))
        if failure is not None:
            return emit({"ok": False, "reason": "初始化新小镇存档失败：" + failure})
    os.makedirs(day_root, exist_ok=True)
    write_whole(os.path.join(day_root, "velkin-active-world.json"), {"slug": slug, "package_dir": target}, indent=2)
    journal.close()
    emit({"ok": True, "slug": slug, "old_slug": old, "restored": restored, "package_dir": target})


try:
    main()
except Exception as exc:
    emit({"ok": False, "reason": "切换小镇失败：%s" % str(exc)[:200]})
)PY";

// The journal is read twice: the first read names the owner group to end, the second picks up
// steps that group added before it ended. Undoing runs from last to first because later moves
// reuse paths that earlier ones freed. After [day, archive/wuting] and [archive/harbor, day],
// harbor must leave the day root before wuting can return. A move is reversed only when its target
// exists and its source does not, which skips a step that was noted but not made. A half-built day
// root is renamed into the archive, not deleted; after a second init attempt the other init step
// finds nothing left to move.
constexpr std::string_view kRecovery = R"PY(

def main():
    path = INP["journal"]
    if not os.path.lexists(path):
        return emit({"ok": True, "recovered": False})
    first = read_json(path)
    end_group(first.get("owner"))
    doc = read_json(path)  # as the ended switch left it
    day_root, archive, slug = doc["day_root"], doc["archive"], doc["slug"]
    for step in reversed(doc.get("steps") or []):
        if "init" in step:
            end_group(step["init"])
            if os.path.lexists(day_root):
                os.rename(day_root, aside_name(archive, slug))
        elif "move" in step:
            src, dst = step["move"]
            if os.path.lexists(dst) and not os.path.lexists(src):
                os.rename(dst, src)
    os.unlink(path)
    sync_folder(os.path.dirname(path))
    emit({"ok": True, "recovered": True})


try:
    main()
except Exception as exc:
    emit({"ok": False, "reason": "复原小镇切换失败：%s" % str(exc)[:200]})
)PY";

// Built-in towns are scanned first and user towns second; a user folder of the same name replaces
// the built-in entry at its position. Built-in a and b with user b and c give a, the user's b,
// then c. A folder whose world.json or topology.json cannot be read as an object is left out, and
// the rest are still listed. The active town is sought by the slug on record, then by that text as
// world id or name, then by the package copy in the day root, then the default, then the first
// entry. A recorded package path /w/harbor/ yields harbor.
constexpr std::string_view kList = R"PY(

def entry(folder, slug, builtin):
    world = read_json(os.path.join(folder, "world.json"))
    if not isinstance(world, dict):
        raise ValueError("world.json is not an object")
    count = 0
    topology_path = os.path.join(folder, "topology.json")
    if os.path.exists(topology_path):
        topology = read_json(topology_path)
        if not isinstance(topology, dict):
            raise ValueError("topology.json is not an object")
        count = places_count(topology)
    preset = first_text(world, ("theme", "template", "archetype", "preset"), "coastal_town")
    return {"slug": slug, "world_id": first_text(world, ("world_id", "id"), slug),
            "name": first_text(world, ("name", "title"), slug),
            "region": first_text(world, ("region", "description", "summary"), ""),
            "preset": preset, "theme": preset, "template": preset, "seed": world.get("seed"),
            "locations": count, "places_count": count, "builtin": builtin}


def scan(folder, builtin, worlds, index):
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return
    for name in names:
        path = os.path.join(folder, name)
        if not os.path.isdir(path) or not os.path.isfile(os.path.join(path, "world.json")):
            continue
        try:
            item = entry(path, name, builtin)
        except Exception:
            continue
        if name in index:
            worlds[index[name]] = item
        else:
            index[name] = len(worlds)
            worlds.append(item)


def recorded_slug(day_root):
    record = read_obj(os.path.join(day_root, "velkin-active-world.json"))
    if named(record.get("slug")):
        return record["slug"].strip()
    for name in ("velkin-day-managed.json", "instance.json"):
        doc = read_obj(os.path.join(day_root, name))
        package = doc.get("world_package")
        if isinstance(package, str) and package.strip():
            last = re.split(r"[\\/]", package.strip().rstrip("/\\"))[-1]
            if last and last != "world-package":
                return last
        if named(doc.get("world_id")):
            return doc["world_id"].strip()
    return ""


def active_slug(day_root, worlds):
    slugs = [w["slug"] for w in worlds]
    wanted = recorded_slug(day_root)
    if wanted in slugs:
        return wanted
    for w in worlds:
        if wanted and wanted in (w["world_id"], w["name"]):
            return w["slug"]
    copy = read_obj(os.path.join(day_root, "world-package", "world.json"))
    ids = [copy.get(k) for k in ("world_id", "id", "slug") if isinstance(copy.get(k), str) and copy.get(k)]
    names = [copy.get(k) for k in ("name", "title") if isinstance(copy.get(k), str) and copy.get(k)]
    for w in worlds:
        if w["slug"] in ids or w["world_id"] in ids or w["name"] in names:
            return w["slug"]
    if "wuting" in slugs:
        return "wuting"
    return slugs[0] if slugs else "wuting"


def main():
    worlds, index = [], {}
    scan(os.path.join(INP["root"], "examples", "worlds"), True, worlds, index)
    scan(INP["worlds_dir"], False, worlds, index)
    active = active_slug(INP["day_root"], worlds)
    for w in worlds:
        w["active"] = w["slug"] == active
    emit({"ok": True, "active_world": active, "worlds": worlds})


main()
)PY";

constexpr std::string_view kGenerate = R"PY(

def main():
    root, slug, template = INP["root"], INP["slug"], INP["template"]
    if not SLUG.match(slug) or ".." in slug or "/" in slug or "\\" in slug:
        return emit({"ok": False, "reason": "小镇英文代号格式不合法"})
    if os.path.isdir(os.path.join(root, "examples", "worlds", slug)):
        return emit({"ok": False, "reason": "不能覆盖内置小镇「%s」，请换一个英文代号" % slug})
    if template != "procedural" and not os.path.isfile(
            os.path.join(root, "components", "worldgen", "templates", template + ".json")):
        return emit({"ok": False, "reason": "未知的小镇风格模板：" + template})
    if root not in sys.path:
        sys.path.insert(0, root)
    from components.worldgen import generator, schema
    out = os.path.join(INP["worlds_dir"], slug)
    os.makedirs(INP["worlds_dir"], exist_ok=True)
    documents = generator.generate_world(seed=INP["seed"], theme=template, world_name=INP["name"] or None)
    schema.write_package(out, documents)
    world = read_obj(os.path.join(out, "world.json"))
    count = places_count(read_obj(os.path.join(out, "topology.json")))
    preset = first_text(world, ("theme", "template"), template)
    emit({"ok": True, "slug": slug, "name": first_text(world, ("name", "title"), INP["name"] or slug),
          "preset": preset, "theme": preset, "template": preset, "seed": INP["seed"],
          "locations": count, "places_count": count, "builtin": False, "output_dir": out,
          "switched": False})


main()
)PY";

// Brings its own imports and helpers instead of kHead. Before a start, an editor is ended if a
// restart was asked for or the port already answers. Only processes of the same user whose command
// line matches the given pattern are signalled; another program on that port is left running. They
// get SIGTERM and 1.5 s to free the port, then the list is taken anew, so that SIGKILL reaches
// only those still there, with 0.8 s more. The new server gets its own session and writes to the
// log file, so it does not depend on this program staying alive.
constexpr std::string_view kEditor = R"PY(import base64, json, os, re, socket, signal, subprocess, sys, time

INP = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))
PORT = int(INP.get("port") or 8766)


def read_obj(path):
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except Exception:
        return {}
    return doc if isinstance(doc, dict) else {}


def answers(limit=0.25):
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=limit):
            return True
    except OSError:
        return False


def editors():
    """The caller's own processes whose command line is an editor server on this port."""
    pattern, me, uid, pids = re.compile(INP["pattern"]), os.getpid(), os.getuid(), []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == me:
            continue
        try:
            if os.stat("/proc/" + entry).st_uid != uid:
                continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                words = [w.decode("utf-8", "replace") for w in f.read().split(b"\0") if w]
        except OSError:
            continue
        if pattern.search(" ".join(words)):
            pids.append(int(entry))
    return pids


def send(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except OSError:
            pass


def closed_within(limit, pause):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if not answers():
            return True
        time.sleep(pause)
    return not answers()


def package_dir(day_root):
    candidates = []
    for rel in ("instance.json", os.path.join("one-day", "instance.json")):
        doc = read_obj(os.path.join(day_root, rel))
        for key in ("world_package_dir", "world_package"):
            value = doc.get(key)
            if isinstance(value, dict):
                values = [value.get(k) for k in ("world_package_dir", "package_dir", "path", "dir", "root")]
            else:
                values = [value]
            for v in values:
                if not isinstance(v, str) or not v.strip():
                    continue
                v = v.strip()
                if ".." in re.split(r"[\\/]", v):
                    continue
                candidates.append(v if os.path.isabs(v) else os.path.join(day_root, v))
    for rel in ("one-day/world-package", "world-package", "one-day/world-home/world-package"):
        candidates.append(os.path.join(day_root, rel))
    for c in candidates:
        if os.path.isdir(c) and not os.path.islink(c) and (
                os.path.isfile(os.path.join(c, "topology.json")) or os.path.isfile(os.path.join(c, "world.json"))):
            return c
    return os.path.join(day_root, "world-package")


def slug_of(day_root, package):
    def usable(v):
        return isinstance(v, str) and v.strip() not in ("", "world-package")
    record = read_obj(os.path.join(day_root, "velkin-active-world.json"))
    slug = record.get("slug") if usable(record.get("slug")) else ""
    if not slug:
        world = read_obj(os.path.join(package, "world.json"))
        for key in ("world_id", "id", "slug"):
            if world.get(key):
                slug = world[key] if usable(world[key]) else ""
                break
    slug = re.sub(r"[^A-Za-z0-9_-]", "_", str(slug).strip()).strip("_")
    return slug or "default"


def main():
    if INP.get("restart") or answers():
        pids = editors()
        if pids:
            send(pids, signal.SIGTERM)
            if not closed_within(1.5, 0.08):
                send(editors(), signal.SIGKILL)
                closed_within(0.8, 0.06)
    root, day_root, data_dir = INP["root"], INP.get("day_root") or "", INP["data_dir"]
    package = package_dir(day_root) if day_root else ""
    slug_dir = os.path.join(data_dir, slug_of(day_root, package) if day_root else "default")
    os.makedirs(slug_dir, exist_ok=True)
    os.makedirs(os.path.dirname(INP["log_file"]), exist_ok=True)
    log = open(INP["log_file"], "ab")
    env = dict(os.environ, PYTHONPATH=root)
    allowed = [day_root, os.path.join(os.path.dirname(day_root.rstrip("/")), ".velkin-worlds") if day_root else "",
               INP.get("prof") or "", data_dir, slug_dir]
    env["VELKIN_EDITOR_ALLOWED_ROOTS"] = ":".join(p for p in allowed if p)
    script = os.path.join(root, "components", "world-editor", "server.py")
    cmd = [os.path.join(root, "vendor", "ridiri", ".venv", "bin", "python"), script,
           "--port", str(PORT), "--data-dir", slug_dir]
    if day_root and os.path.isfile(os.path.join(package, "world.json")):
        env["VELKIN_EDITOR_WORLD_PACKAGE"] = package
        try:
            with open(script, encoding="utf-8", errors="replace") as f:
                takes_package = "--world-package" in f.read()
        except OSError:
            takes_package = False
        if takes_package:
            cmd += ["--world-package", package]
    subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env,
                     start_new_session=True, close_fds=True)
    print("started", flush=True)


main()
)PY";

// The order of the parts is the order in which Python runs them. Imports and helpers must precede
// the part that calls main(), or the call would meet undefined names.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view p : parts) text += p;
  return text;
}

}  // namespace

// Its input needs day_root, slug, root, archive_dir and worlds_dir; profile may be absent or
// empty. A missing required key raises before any reply is printed. The target_dir it reports is
// also the name under which the switch program expects the package folder in its own input.
std::string_view townCheckSnippet() {
  // Joined on the first call and kept until the process ends, which is what keeps the returned
  // view valid: with a plain local the view would point into a destroyed string. C++ runs this
  // initialisation once, even when several threads arrive together.
  static const std::string text = joined({kHead, kCheck});
  return text;
}

// Its input needs root, day_root, slug, target_dir, archive_dir and journal. init_limit_s is 50
// when absent or zero and holds for one init attempt. A first attempt whose error output names
// --starter-reading is repeated without that option, so init can take up to about twice the limit,
// and the caller's own time limit has to leave room for it. An attempt that timed out is not
// repeated.
std::string_view townSwitchSnippet() {
  static const std::string text = joined({kHead, kMoves, kSwitch});
  return text;
}

// The journal path is the only input it needs, since the day root, archive, slug and steps are all
// taken from the journal. A change to what the switch writes there must therefore be matched in
// kRecovery. Finding no journal counts as success, with "recovered" false.
std::string_view townRecoverySnippet() {
  static const std::string text = joined({kHead, kMoves, kRecovery});
  return text;
}

// Needs root, worlds_dir and day_root as input. kMoves is not included because listing only reads;
// a towns folder that does not exist simply adds no entries.
std::string_view townListSnippet() {
  static const std::string text = joined({kHead, kList});
  return text;
}

// Needs root, worlds_dir, slug, template, seed and name as input. It checks the slug again by
// itself, because the slug becomes a folder name under worlds_dir.
std::string_view townGenerateSnippet() {
  static const std::string text = joined({kHead, kGenerate});
  return text;
}

std::string_view worldEditorLaunchSnippet() { return kEditor; }

}  // namespace velkin
