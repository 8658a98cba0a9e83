#!/usr/bin/env bash
# velkin backend bootstrap: installs the companion's backend step by step.
#
#   bash bootstrap.sh [step ...]
#
# Steps: source (the release, checked and unpacked), deps (its Python environment), profile (the
# backend profile), binding (the gateway's local API channel and key), start (the gateway),
# verify (the channel answers); "all", or no argument, runs the six in this order. Arguments are
# handled left to right.
#
# Four rules:
#   1. Every step checks before it acts, so running a step again is safe.
#   2. It touches only the root and profile folders it is given (VELKIN_ROOT, VELKIN_PROFILE),
#      never the user's default ~/.velkin folder.
#   3. A failed step can be run again without leaving half a state behind: downloads live in a
#      private temporary folder that goes with the script, files are replaced whole.
#   4. Every step reports what happened as one JSON line per event on standard output:
#        {"step":"<name>","status":"running|ok|fail","detail":"<short text>"}
#      A step prints any number of "running" lines and ends with one "ok" or "fail" line; the
#      script ends right after a "fail" line (exit status 1; 2 for an unknown step).
#
# Inputs (environment):
#   VELKIN_ROOT                 the backend checkout              (~/velkin-v051)
#   VELKIN_PROFILE              the backend profile               (~/.velkin-rc1)
#   VELKIN_API_PORT             the gateway's local API port      (8642)
#   VELKIN_RELEASE_VERSION      the release to download           (v0.8.0)
#   VELKIN_RELEASE_BASE         where releases are downloaded from: <base>/<version>/velkin-<version>.zip
#   VELKIN_EXPECTED_SHA256      the release's pinned SHA-256; without it nothing is downloaded
#   VELKIN_REPO                 a local backend repository, used when the download fails
#   VELKIN_UV_VERSION           the uv tool to install when none is found (0.11.6)
#   VELKIN_UV_BASE              where uv is downloaded from: <base>/<version>/uv-<arch>-unknown-linux-gnu.tar.gz
#   VELKIN_UV_EXPECTED_SHA256   the uv archive's pinned SHA-256; without it uv is not downloaded
#   TMPDIR                      where the private download folders are made (/tmp)
#   XDG_STATE_HOME              the logs go to $XDG_STATE_HOME/velkin (~/.local/state/velkin)
#
# Downloads use https, or plain http to this machine's loopback only, and follow redirects to
# https only. Downloaded code is unpacked only when its SHA-256 equals the pinned one.
set -uo pipefail

HOME_DIR="${HOME:-/root}"
ROOT="${VELKIN_ROOT:-$HOME_DIR/velkin-v051}"
PROFILE="${VELKIN_PROFILE:-$HOME_DIR/.velkin-rc1}"
PORT="${VELKIN_API_PORT:-8642}"
REL_VERSION="${VELKIN_RELEASE_VERSION:-v0.8.0}"
RELEASE_BASE="${VELKIN_RELEASE_BASE:-https://github.com/velkin-project/velkin-backend/releases/download}"
EXPECTED_SHA256="${VELKIN_EXPECTED_SHA256:-}"
REPO="${VELKIN_REPO:-/mnt/d/velkin-rc1-body-backend}"
UV_VERSION="${VELKIN_UV_VERSION:-0.11.6}"
UV_BASE="${VELKIN_UV_BASE:-https://github.com/astral-sh/uv/releases/download}"
UV_EXPECTED_SHA256="${VELKIN_UV_EXPECTED_SHA256:-}"
TMP_BASE="${TMPDIR:-/tmp}"

SESSION_KEY="agent:main:api_server:dm:local-owner"
VENV_PY="$ROOT/vendor/ridiri/.venv/bin/python"
GATEWAY_BIN="$ROOT/vendor/ridiri/.venv/bin/ridiri"
MARKER="$ROOT/scripts/verify_manifest.py"
MIN_KEY_CHARS=24

# The logs: a folder of this user's own, never the shared temporary folder.
STATE_BASE="${XDG_STATE_HOME:-}"
[[ $STATE_BASE == /* ]] || STATE_BASE="$HOME_DIR/.local/state"
LOG_DIR="$STATE_BASE/velkin"

# Tools, looked up once.
UV=""
if command -v uv >/dev/null 2>&1; then
  UV=$(command -v uv)
else
  for candidate in "$HOME_DIR/.local/bin/uv" /root/.local/bin/uv /usr/local/bin/uv; do
    if [[ -f $candidate && -x $candidate ]]; then
      UV=$candidate
      break
    fi
  done
fi
CURL=$(command -v curl 2>/dev/null || true)

# Private folders removed when the script ends, whatever the way.
CLEANUP=()
cleanup() {
  local path
  for path in "${CLEANUP[@]}"; do rm -rf -- "$path"; done
}
trap cleanup EXIT

# ---- progress lines ----

STEP=""

# JSON_TEXT = $1 as the inside of a JSON string.
json_text() {
  local s=$1 code char
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\n'/\\n}
  s=${s//$'\r'/\\r}
  s=${s//$'\t'/\\t}
  if [[ $s == *[$'\x01'-$'\x1f']* ]]; then
    for ((code = 1; code < 32; code++)); do
      printf -v char '%b' "\\x$(printf '%02x' "$code")"
      [[ $s == *"$char"* ]] && s=${s//"$char"/$(printf '\\u%04x' "$code")}
    done
  fi
  JSON_TEXT=$s
}

emit() {
  local step detail
  json_text "$1"
  step=$JSON_TEXT
  json_text "$3"
  detail=$JSON_TEXT
  printf '{"step":"%s","status":"%s","detail":"%s"}\n' "$step" "$2" "$detail"
}

running() { emit "$STEP" running "$1"; }
ok() { emit "$STEP" ok "$1"; }
fail() {
  emit "$STEP" fail "$1"
  exit 1
}

# ---- helpers ----

count_files() { find "$ROOT" -type f -printf x 2>/dev/null | wc -c; }

# The port as a decimal number 0..65535, else the step fails.
require_port() {
  if ! [[ $PORT =~ ^[0-9]{1,5}$ ]] || ((10#$PORT > 65535)); then
    fail "网关端口无效：$PORT"
  fi
  PORT=$((10#$PORT))
}

# The log folder: made 0700 when missing; a link or a folder of another user is refused.
require_log_dir() {
  if [[ -L $LOG_DIR ]]; then fail "日志目录是符号链接，已拒绝：$LOG_DIR"; fi
  mkdir -p -- "$STATE_BASE" 2>/dev/null
  mkdir -m 700 -- "$LOG_DIR" 2>/dev/null
  if [[ -L $LOG_DIR || ! -d $LOG_DIR || ! -O $LOG_DIR ]]; then fail "无法使用日志目录：$LOG_DIR"; fi
  chmod 700 -- "$LOG_DIR" 2>/dev/null
}

# True for an address curl may fetch: https anywhere, plain http only to 127.0.0.1 or localhost.
url_allowed() {
  local url=$1 authority
  case $url in
    https://?*) return 0 ;;
    http://*)
      authority=${url#http://}
      authority=${authority%%/*}
      [[ $authority =~ ^(127\.0\.0\.1|localhost)(:[0-9]{1,5})?$ ]]
      ;;
    *) return 1 ;;
  esac
}

# fetch URL FILE RETRIES: one download; redirects only to https; a loopback address past any proxy.
fetch() {
  local url=$1 file=$2 retries=$3
  local options=(-fsSL --globoff --retry "$retries" --connect-timeout 20 --proto-redir "=https")
  url_allowed "$url" || return 1
  case $url in
    https://*) options+=(--proto "=https") ;;
    *) options+=(--proto "=http,https" --noproxy '*') ;;
  esac
  "$CURL" "${options[@]}" -o "$file" "$url"
}

sha256_of() {
  local sum
  sum=$(sha256sum <"$1") || return 1
  printf '%s' "${sum%% *}"
}

# CHECKSUM = the first blank-separated field of the file's first line, lower-cased, without white
# space; false unless it is 64 lower-case hexadecimal digits.
read_checksum() {
  local line=""
  IFS= read -r line <"$1" || [[ -n $line ]] || true
  line=${line#"${line%%[![:space:]]*}"}
  line=${line%%[[:space:]]*}
  line=${line,,}
  CHECKSUM=${line//[[:space:]]/}
  [[ $CHECKSUM =~ ^[0-9a-f]{64}$ ]]
}

# An extended regular expression that matches exactly the text.
literal_pattern() { printf '%s' "$1" | sed 's/[][\\.(){}*+?|^$]/\\&/g'; }

# True when this user runs this root's gateway. Only this root's command counts, so that an
# installation in another root is not taken for this one.
gateway_running() {
  if [[ $ROOT != /* ]]; then
    echo "bootstrap: 根目录不是绝对路径（$ROOT），跳过网关进程检查" >&2
    return 1
  fi
  pgrep -u "$(id -u)" -f -- "$(literal_pattern "$GATEWAY_BIN gateway run")" >/dev/null 2>&1
}

# API_KEY = the value of the first API_SERVER_KEY= line of the profile's .env ("" without one).
read_api_key() {
  API_KEY=""
  local line
  [[ -f $PROFILE/.env ]] || return 0
  line=$(grep -m1 '^API_SERVER_KEY=' -- "$PROFILE/.env" 2>/dev/null) || return 0
  line=${line#API_SERVER_KEY=}
  API_KEY=${line%$'\r'}
}

# ---- step source: the backend's files ----

# Downloads the release archive and its checksum file into DOWNLOADS.
fetch_release() {
  local url="$RELEASE_BASE/$REL_VERSION/velkin-$REL_VERSION.zip"
  fetch "$url" "$DOWNLOADS/velkin-src.zip" 3 || return 1
  fetch "$url.sha256" "$DOWNLOADS/velkin-src.sha256" 3 || return 2
}

drop_downloads() { rm -f -- "$DOWNLOADS/velkin-src.zip" "$DOWNLOADS/velkin-src.sha256"; }

sync_from_repo() {
  running "远端 $REL_VERSION 尚未就绪，从本地仓库同步 ($REPO)…"
  tar -C "$REPO" --exclude=./.git --exclude=__pycache__ --exclude=.pytest_cache \
    --exclude=./vendor/ridiri/.venv -cf - . | tar -C "$ROOT" -xf - || fail "从本地仓库同步失败"
  [[ -e $MARKER ]] || fail "同步后找不到 scripts/verify_manifest.py"
  ok "本地仓库同步：$(count_files) 个文件"
}

verify_release() {
  local zip="$DOWNLOADS/velkin-src.zip" actual
  running "校验…"
  if ! read_checksum "$DOWNLOADS/velkin-src.sha256"; then
    drop_downloads
    fail "校验文件格式无效（需要 64 位 SHA-256）"
  fi
  if [[ ${EXPECTED_SHA256,,} != "$CHECKSUM" ]]; then
    drop_downloads
    fail "校验值与预设签名不匹配"
  fi
  actual=$(sha256_of "$zip")
  if [[ $actual != "$CHECKSUM" ]]; then
    drop_downloads
    fail "校验失败：期望 ${CHECKSUM:0:12}… 实际 ${actual:0:12}…"
  fi
}

# The interpreter that unpacks the archive: uv's Python 3.13, else python3 from the search path.
unpack_python() {
  local found=""
  if [[ -n $UV ]]; then
    found=$("$UV" python find 3.13 2>/dev/null | head -n1)
    [[ -n $found && -x $found ]] && {
      printf '%s' "$found"
      return 0
    }
  fi
  command -v python3 2>/dev/null
}

unpack_release() {
  local python
  running "解压…"
  python=$(unpack_python) || fail "找不到可用的 python3 来解压"
  [[ -n $python ]] || fail "找不到可用的 python3 来解压"
  # Every entry is checked before anything is written: no links, nothing outside the root.
  if ! "$python" -B - "$DOWNLOADS/velkin-src.zip" "$ROOT" <<'PY'; then
import os
import stat
import sys
import zipfile

archive, root = sys.argv[1], os.path.realpath(sys.argv[2])
with zipfile.ZipFile(archive) as z:
    for info in z.infolist():
        if stat.S_ISLNK(info.external_attr >> 16):
            sys.exit("refusing symlink entry in archive: %s" % info.filename)
        target = os.path.realpath(os.path.join(root, info.filename))
        if target != root and not target.startswith(root + os.sep):
            sys.exit("unsafe archive path traversal: %s" % info.filename)
    z.extractall(root)
PY
    drop_downloads
    fail "解压失败"
  fi
  drop_downloads
}

# A root that holds one folder and nothing else gets that folder's contents instead.
lift_single_folder() {
  local entries inner lifted="$ROOT/.velkin-lift.$$"
  shopt -s nullglob dotglob
  entries=("$ROOT"/*)
  if ((${#entries[@]} == 1)) && [[ -d ${entries[0]} && ! -L ${entries[0]} ]] && mv -- "${entries[0]}" "$lifted" 2>/dev/null; then
    inner=("$lifted"/*)
    ((${#inner[@]} == 0)) || mv -- "${inner[@]}" "$ROOT"/ 2>/dev/null
    rmdir -- "$lifted" 2>/dev/null
  fi
  shopt -u nullglob dotglob
}

step_source() {
  if [[ -e $MARKER ]]; then
    ok "已存在，跳过"
    return
  fi
  mkdir -p -- "$ROOT" 2>/dev/null || fail "无法创建目录：$ROOT"
  running "准备源码 $REL_VERSION…"
  [[ -n $CURL ]] || fail "需要 curl"
  [[ -n $EXPECTED_SHA256 ]] || fail "未固定校验值（VELKIN_EXPECTED_SHA256），已拒绝下载"
  url_allowed "$RELEASE_BASE" || fail "拒绝通过明文 HTTP 下载（远端必须使用 HTTPS）"
  DOWNLOADS=$(mktemp -d "$TMP_BASE/velkin-src.XXXXXXXX") || fail "创建临时目录失败"
  CLEANUP+=("$DOWNLOADS")
  running "下载 $REL_VERSION（约 95 MB）…"
  if ! fetch_release; then
    drop_downloads
    if [[ -d $REPO && -e $REPO/scripts/verify_manifest.py ]]; then
      sync_from_repo
      return
    elif [[ $REL_VERSION != v0.7.0 ]]; then
      REL_VERSION=v0.7.0
      running "远端包尚未就绪，回退尝试下载 $REL_VERSION…"
      local status=0
      fetch_release || status=$?
      if ((status != 0)); then
        drop_downloads
        if ((status == 1)); then fail "下载失败"; else fail "下载校验文件失败"; fi
      fi
    else
      fail "下载失败"
    fi
  fi
  verify_release
  unpack_release
  lift_single_folder
  [[ -e $MARKER ]] || fail "解压后找不到 scripts/verify_manifest.py"
  ok "$REL_VERSION：$(count_files) 个文件"
}

# ---- step deps: the Python environment ----

install_uv() {
  local machine arch tmp name url
  running "安装 uv 工具链（首次准备）…"
  [[ -n $CURL ]] || fail "需要 curl 来下载 uv"
  machine=$(uname -m)
  case $machine in
    x86_64 | amd64) arch=x86_64 ;;
    aarch64 | arm64) arch=aarch64 ;;
    *) fail "暂不支持当前 CPU 架构自动安装 uv：$machine" ;;
  esac
  [[ $UV_VERSION =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "uv 版本号格式无效"
  [[ -n $UV_EXPECTED_SHA256 ]] || fail "未固定校验值（VELKIN_UV_EXPECTED_SHA256），已拒绝下载"
  url_allowed "$UV_BASE" || fail "拒绝通过明文 HTTP 下载（远端必须使用 HTTPS）"
  tmp=$(mktemp -d "$TMP_BASE/velkin-uv.XXXXXXXX") || fail "创建临时目录失败"
  CLEANUP+=("$tmp")
  name="uv-$arch-unknown-linux-gnu"
  url="$UV_BASE/$UV_VERSION/$name.tar.gz"
  fetch "$url.sha256" "$tmp/uv.sha256" 2 || fail "下载 uv 校验文件失败"
  read_checksum "$tmp/uv.sha256" || fail "uv 校验文件无效"
  [[ ${UV_EXPECTED_SHA256,,} == "$CHECKSUM" ]] || fail "uv 校验失败"
  fetch "$url" "$tmp/uv.tar.gz" 2 || fail "下载 uv 失败"
  [[ $(sha256_of "$tmp/uv.tar.gz") == "$CHECKSUM" ]] || fail "uv 校验失败"
  tar -xzf "$tmp/uv.tar.gz" -C "$tmp" --no-same-owner "$name/uv" 2>/dev/null || fail "解压 uv 失败"
  mkdir -p -- "$HOME_DIR/.local/bin" 2>/dev/null
  install -m 0755 -- "$tmp/$name/uv" "$HOME_DIR/.local/bin/uv" 2>/dev/null || fail "安装 uv 失败"
  if tar -xzf "$tmp/uv.tar.gz" -C "$tmp" --no-same-owner "$name/uvx" 2>/dev/null; then
    install -m 0755 -- "$tmp/$name/uvx" "$HOME_DIR/.local/bin/uvx" 2>/dev/null || true
  fi
  rm -rf -- "$tmp"
  UV="$HOME_DIR/.local/bin/uv"
}

step_deps() {
  local log
  if [[ -x $VENV_PY ]]; then
    ok "虚拟环境已存在，跳过"
    return
  fi
  [[ -n $UV ]] || install_uv
  [[ -n $UV && -x $UV ]] || fail "找不到 uv"
  running "安装 Python 3.13 与依赖（约 2–5 分钟）…"
  require_log_dir
  log="$LOG_DIR/velkin-deps.log"
  "$UV" python install 3.13 >"$log" 2>&1 || fail "准备 Python 3.13 失败，见 $log"
  (cd -- "$ROOT" && "$UV" sync --project vendor/ridiri --frozen --extra messaging --extra web --python 3.13) \
    >>"$log" 2>&1 || fail "依赖安装失败，见 $log"
  [[ -x $VENV_PY ]] || fail "虚拟环境未生成"
  ok "$("$VENV_PY" --version 2>&1 | head -n1)"
}

# ---- step profile: the backend profile ----

step_profile() {
  local log
  if [[ -e $PROFILE/tavik/config.json ]]; then
    ok "配置已存在，保留不覆盖"
    return
  fi
  running "创建个人配置…"
  require_log_dir
  log="$LOG_DIR/velkin-profile.log"
  (cd -- "$ROOT" && PYTHONDONTWRITEBYTECODE=1 "$VENV_PY" -B scripts/setup_profile.py --home "$PROFILE" \
    --owner local-owner --memory --life --allow-local-owner) >"$log" 2>&1 || fail "创建失败，见 $log"
  ok "$PROFILE"
}

# ---- step binding: the gateway's local API channel and its key ----

write_bindings() {
  "$VENV_PY" -B - "$PROFILE" "$PORT" "$SESSION_KEY" <<'PY'
import json
import os
import sys
import tempfile

import yaml

profile, port, session_key = sys.argv[1], int(sys.argv[2]), sys.argv[3]


def write_whole(path, text):
    """A temporary file beside the target (0600), then a rename: the old file or the new one."""
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=os.path.dirname(path))
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def block(doc, key):
    value = doc.get(key)
    if not isinstance(value, dict):
        value = {}
        doc[key] = value
    return value


config_path = os.path.join(profile, "config.yaml")
try:
    with open(config_path, encoding="utf-8-sig") as f:
        doc = yaml.safe_load(f)
except FileNotFoundError:
    doc = None
if doc is None:
    doc = {}
if not isinstance(doc, dict):
    sys.exit("config.yaml does not hold a map")
block(doc, "context")["engine"] = "tavik"
block(doc, "plugins")["enabled"] = ["tavik"]
memory = block(doc, "memory")
memory["memory_enabled"] = False
memory["user_profile_enabled"] = False
memory["provider"] = None
api = block(block(doc, "gateway"), "api_server")
api["enabled"] = True
api["host"] = "127.0.0.1"
api["port"] = port
write_whole(config_path, yaml.safe_dump(doc, allow_unicode=True, sort_keys=False, default_flow_style=False))

tavik_path = os.path.join(profile, "tavik", "config.json")
with open(tavik_path, encoding="utf-8-sig") as f:
    tavik = json.load(f)
if not isinstance(tavik, dict):
    sys.exit("tavik/config.json does not hold an object")
bindings = tavik.get("gateway_bindings")
if not isinstance(bindings, dict):
    bindings = tavik["gateway_bindings"] = {}
sessions = bindings.get("api_server")
if not isinstance(sessions, list):
    sessions = bindings["api_server"] = []
if session_key not in sessions:
    sessions.append(session_key)
write_whole(tavik_path, json.dumps(tavik, ensure_ascii=False, indent=2) + "\n")
print("bound: " + session_key)
PY
}

# A new key: 32 random bytes in base64 without "/", "+" and "=", cut to 32 characters.
new_api_key() { head -c 32 /dev/urandom | base64 -w0 | tr -d '/+=' | cut -c1-32; }

# Replaces every API_SERVER_KEY= line of .env by one new key: a 0600 temporary file beside it
# (mktemp makes it so), moved over .env, so the key is never readable by others.
write_api_key() {
  local key env_file="$PROFILE/.env" tmp
  key=$(new_api_key)
  [[ ${#key} -ge $MIN_KEY_CHARS ]] || return 1
  (umask 077 && mkdir -p -- "$PROFILE") 2>/dev/null
  tmp=$(mktemp "$PROFILE/.env.XXXXXXXX") || return 1
  CLEANUP+=("$tmp")
  if [[ -f $env_file ]]; then
    grep -v '^API_SERVER_KEY=' -- "$env_file" >"$tmp"
    (($? <= 1)) || return 1
  fi
  printf 'API_SERVER_KEY=%s\n' "$key" >>"$tmp" || return 1
  chmod 600 -- "$tmp" && mv -f -- "$tmp" "$env_file"
}

step_binding() {
  require_port
  running "配置 api_server 通道…"
  write_bindings || fail "写入配置失败"
  read_api_key
  if ((${#API_KEY} < MIN_KEY_CHARS)); then
    write_api_key || fail "写入通道密钥失败"
    running "已生成通道密钥"
  fi
  ok "api_server + 会话绑定已写入，密钥就绪"
}

# ---- step start: the gateway ----

step_start() {
  local log i
  require_port
  if gateway_running; then
    ok "网关已在运行"
    return
  fi
  running "启动网关…"
  require_log_dir
  log="$LOG_DIR/velkin-gateway-$PORT.log"
  # A session of its own, outside this step's process group (which a time-out ends).
  (cd -- "$ROOT" && RIDIRI_HOME="$PROFILE" PYTHONPATH="$ROOT" setsid nohup "$GATEWAY_BIN" gateway run \
    </dev/null >"$log" 2>&1 &)
  for ((i = 0; i < 120; i++)); do
    sleep 1
    if [[ -n $(ss -Hltn "sport = :$PORT" 2>/dev/null) ]]; then
      ok "127.0.0.1:$PORT 已就绪"
      return
    fi
  done
  fail "网关 120 秒内未就绪，见 $log"
}

# ---- step verify: the channel answers ----

step_verify() {
  local key code
  read_api_key
  [[ -n $API_KEY ]] || fail "缺少通道密钥（binding 步骤应已生成）"
  require_port
  # The key reaches curl on its standard input, never in its arguments, which every user can read.
  key=${API_KEY//\\/\\\\}
  key=${key//\"/\\\"}
  code=$(printf 'header = "Authorization: Bearer %s"\n' "$key" |
    "${CURL:-curl}" -s -o /dev/null -w '%{http_code}' --max-time 10 --noproxy '*' --proto =http -K - \
      "http://127.0.0.1:$PORT/v1/models" 2>/dev/null)
  [[ $code =~ ^[0-9]{3}$ ]] || code=000
  if [[ $code == 200 ]]; then
    ok "通道可用（HTTP 200）"
  else
    fail "通道返回 $code"
  fi
}

# ---- main ----

run_step() {
  STEP=$1
  "step_$1"
}

main() {
  local arg step
  (($# > 0)) || set -- all
  for arg in "$@"; do
    case $arg in
      all) for step in source deps profile binding start verify; do run_step "$step"; done ;;
      source | deps | profile | binding | start | verify) run_step "$arg" ;;
      *)
        emit "$arg" fail "未知步骤"
        exit 2
        ;;
    esac
  done
  exit 0
}

main "$@"
