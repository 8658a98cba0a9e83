// ---- the install page's step lists: the native setup, the backend deployment and the
// uninstall, drawn by one renderer (icon, title, description, status word, the current step's
// live detail, the progress of the setup and uninstall lists) ----

const SETUP_STEPS = [
  { id: 'prepare', title: '准备目标安装目录', desc: '检查并创建本机的 velkin 程序目录' },
  { id: 'files', title: '写入客户端主程序与图标', desc: '部署 velkin 原生程序与高清桌面图标资源' },
  { id: 'shortcuts', title: '生成桌面与应用菜单图标', desc: '创建「velkin」与「卸载 velkin」系统快捷方式' },
  { id: 'registry', title: '登记系统应用与卸载向导', desc: '写入本机「已安装的应用」登记项，支持随时原生卸载' },
];
const INST_STEPS = [
  { id: 'source', title: '导出内核源码', desc: '从本地发行包解压运行核心与世界模板' },
  { id: 'deps', title: '配置运行依赖', desc: '检查并准备本机的 Python 虚拟环境与必要依赖组件' },
  { id: 'profile', title: '初始化个人档案', desc: '建立专属的常驻记忆、随笔作品与雾汀小镇存档目录' },
  { id: 'binding', title: '绑定本地通道', desc: '打通桌面端与后台网关的本机加密会话通道' },
  { id: 'start', title: '拉起后台网关', desc: '启动常驻生活循环与实时对话服务' },
  { id: 'verify', title: '验证连通状态', desc: '核对记忆、生活与世界各模块健康就绪' },
];
const UNINST_STEPS = [
  { id: 'autostart', title: '移除开机自启、快捷方式与系统注册项', desc: '清理桌面/应用菜单图标与开机启动项，避免卸载后残留弹窗' },
  { id: 'gateway', title: '安全停靠雾汀世界与后台网关', desc: '平稳停止常驻服务并完整封存本机的记忆档案' },
  { id: 'cache', title: '清理程序目录并完成卸载收尾', desc: '移除窗口几何缓存与本机的 velkin 客户端文件' },
];

// Each list: its element, its steps, its status words, and where its progress goes.
const STEP_LISTS = {
  setup: {
    listId: 'setupSteps', steps: SETUP_STEPS, fillId: 'setupProgFill', live: true,
    words: { ok: '已完成', fail: '失败', running: '执行中', pending: '待执行' },
  },
  inst: {
    listId: 'instSteps', steps: INST_STEPS, fillId: '', live: true,
    words: { ok: '已完成', fail: '失败', running: '进行中', pending: '等待中' },
  },
  uninst: {
    listId: 'uninstSteps', steps: UNINST_STEPS, fillId: 'uninstProgFill', live: false,
    words: { ok: '已完成', fail: '失败', running: '处理中', pending: '待执行' },
  },
};
const STEP_STATUSES = ['ok', 'fail', 'running'];

// A step's status in a map of step id -> status; anything else reads "pending".
function stepStatusIn(map, id) {
  const status = map && typeof map === 'object' ? map[id] : '';
  return STEP_STATUSES.includes(status) ? status : 'pending';
}

function stepIconHTML(status, index) {
  if (status === 'ok') return '✓';
  if (status === 'fail') return '!';
  if (status === 'running') return '<span class="inst-spin" aria-hidden="true"></span>';
  return String(index + 1);
}

function stepRowHTML(list, step, index, status, liveText) {
  const live = liveText ? '<span class="inst-step-live">' + esc(liveText) + '</span>' : '';
  return '<li class="inst-step is-' + status + '" data-step="' + esc(step.id) + '">'
    + '<span class="inst-step-icon">' + stepIconHTML(status, index) + '</span>'
    + '<span class="inst-step-text"><b>' + esc(step.title) + '</b><small>' + esc(step.desc) + '</small>' + live + '</span>'
    + '<span class="inst-step-word">' + esc(list.words[status]) + '</span></li>';
}

// Draws a list from the status map; with current and detail (lists with a live line), the detail
// goes under the current step. Gives how many steps are done, whether one runs or failed.
function renderStepList(list, map, current, detail) {
  const counts = { done: 0, running: false, failed: false };
  const rows = list.steps.map((step, i) => {
    const status = stepStatusIn(map, step.id);
    if (status === 'ok') counts.done += 1;
    if (status === 'running') counts.running = true;
    if (status === 'fail') counts.failed = true;
    const liveText = list.live && current === step.id ? trimmedText(detail) : '';
    return stepRowHTML(list, step, i, status, liveText);
  });
  const el = $(list.listId);
  if (el) el.innerHTML = rows.join('');
  if (list.fillId) {
    const fill = $(list.fillId);
    const progress = Math.min(100, Math.round(((counts.done + (counts.running ? 0.45 : 0)) / list.steps.length) * 100));
    if (fill) fill.style.width = progress + '%';
  }
  return counts;
}

function renderSetupSteps(map, current, detail) {
  const counts = renderStepList(STEP_LISTS.setup, map, current, detail);
  const total = SETUP_STEPS.length;
  let meta = '已完成 ' + counts.done + ' / ' + total + ' 步';
  if (counts.failed) meta += ' · 请检查目录权限后重试';
  else if (counts.done === total) meta = '全部 ' + total + ' 步桌面安装已完成';
  setText('setupProgMeta', meta);
}

function renderInstSteps(map, current, detail) {
  renderStepList(STEP_LISTS.inst, map, current, detail);
}

function renderUninstSteps(map) {
  renderStepList(STEP_LISTS.uninst, map);
}

// Offered to the page: the three step lists the start-up sequence draws.
window.renderSetupSteps = renderSetupSteps;
window.renderInstSteps = renderInstSteps;
window.renderUninstSteps = renderUninstSteps;
