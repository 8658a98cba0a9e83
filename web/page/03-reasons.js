// ---- the page-wide reason formatter: a partner route's reason code becomes its Chinese
// sentence, another code never reaches the user as it is, and a sentence shows as it came.
// Features add the codes their refusals can reach to V07_REASON_CODE_CN. ----

const V07_REASON_CODE_CN = {
  EMPTY_TEXT: '请先填写内容再提交',
  TEXT_REQUIRED: '请先填写内容再提交',
  MISSING_TEXT: '请先填写内容再提交',
  MISSING_CONTENT: '请先填写内容再提交',
  MISSING_NOTE: '请先填写内容再提交',
  TITLE_REQUIRED: '请先填写标题',
  MISSING_TITLE: '请先填写标题',
  SUMMARY_REQUIRED: '请先填写内容摘要',
  PROSE_REQUIRED: '请先输入一句场景描写',
  INSTRUCTION_REQUIRED: '请填写沟通习惯说明',
  NO_ACTIVE_GAME: '当前没有进行中的小游戏',
  GAME_NOT_ACTIVE: '请先点上方按钮开一局小游戏',
  NO_ACTIVE_SCENE: '当前没有进行中的亲密场景',
  ADULT_GATE_CLOSED: '当前成年确认门处于默认关闭状态',
  PRIMARY_ACTIVITY_ATOMIC_BOUNDARY: '手头事正到不可打断的紧要处，稍后再试吧',
  HANDS_OCCUPIED: '当前双手正拿着东西，暂不方便牵手',
  ALREADY_BORROWED: '这件共享工具目前已在借用中',
  NOT_BORROWED: '这件工具目前已经在共享架上啦',
  INSUFFICIENT_PAPER_UNITS: '空白手作纸张余量不足',
  REVISION_CONFLICT: '内容刚刚更新过，已为你同步最新状态',
  INVALID_AMOUNT: '请填写有效的金额数值',
  BAD_JSON: '提交的内容格式不对，请刷新页面后再试',
  INTERNAL_ERROR: '本机服务出了点问题，请稍后再试',
};

// The text to show for a reason: empty gives the fallback (else "操作未完成"); a code of the
// table, as given or upper-cased, its sentence; another code the fallback (else a general hint);
// a Chinese text as it is, trimmed; an English message the sentence of its kind (failureWords).
function fmtBackendReason(reason, fallback) {
  const text = trimmedText(reason);
  const given = trimmedText(fallback);
  if (!text) return given || '操作未完成';
  for (const key of [text, text.toUpperCase()]) {
    if (Object.prototype.hasOwnProperty.call(V07_REASON_CODE_CN, key)) return V07_REASON_CODE_CN[key];
  }
  if (isBareCode(text)) return given || '请检查输入内容或当前状态后再试';
  return hasChineseText(text) ? text : failureWords(text, given);
}

// ---- the companion's desk and kitchen: dish temperatures and the places of the rooms ----

const V03_TEMP_CN = {
  hot: '热乎',
  warm: '温热',
  room_temp: '常温',
  cooled: '微凉',
  cool: '已放凉（可复热）',
  cold: '已放凉',
  unknown: '常温',
  spoiled: '已变质不可食',
};

const V03_ROOM_PLACE_CN = {
  study_desk: '书桌',
  bookshelf: '书架',
  dining_table: '餐桌',
  bedside: '床头',
  entryway: '玄关',
  window_sill: '窗台',
  workbench: '手作台',
  kitchen_counter: '厨房台面',
  coffee_table: '茶几',
  closet: '衣柜',
  sofa: '沙发旁',
  study_room: '书房',
  bedroom: '卧室',
  living_room: '起居室',
  fridge: '小冰箱',
  desk_surface: '书桌台面',
  hallway_table: '玄关小桌',
  staging_corner: '顺手暂放角',
  subject_private_drawer: '私人抽屉',
};

// A place id's name: looked up as given, then lower-cased, then without a leading "home_" (the
// zones of the home: "home_window_sill" is the window sill); another id (letters, digits, _) is
// "室内角落", never the id itself; any other text shows as it came; empty or not a text gives ''.
function fmtV03RoomPlace(place) {
  const text = typeof place === 'string' ? place.trim() : '';
  if (!text) return '';
  const lower = text.toLowerCase();
  for (const key of [text, lower, lower.replace(/^home_/, '')]) {
    if (Object.prototype.hasOwnProperty.call(V03_ROOM_PLACE_CN, key)) return V03_ROOM_PLACE_CN[key];
  }
  return /^[A-Za-z0-9_]+$/.test(text) ? '室内角落' : text;
}
