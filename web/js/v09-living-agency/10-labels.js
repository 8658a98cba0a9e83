// The strip's label tables (key -> Chinese label, with the badge tone where the colour depends on
// it) and the venue names, which the world's neighbours may override.

const VENUE_LABELS = {
  bookstore: '旧书铺', old_bookshop: '旧书铺', cafe: '茶点烘焙铺', bakery_corner: '茶点烘焙铺',
  home_goods_store: '杂货邮亭', craft_corner: '手作工坊', porch_market: '街角露台市集',
};
const STORE_IDS = ['cafe', 'bookstore', 'home_goods_store', 'craft_corner'];
const APPOINTMENT_VENUES = ['bookstore', 'cafe', 'home_goods_store', 'craft_corner', 'porch_market'];
const TIME_PRESETS = [
  ['plus_2h', '2 小时后'], ['plus_6h', '6 小时后'], ['tomorrow_10', '明天上午 10:00'], ['tomorrow_15', '明天下午 15:00'],
];

const ITEM_TEMPLATES = {
  drink_warm: '热饮', meal_light: '轻食', snack_portable: '点心', desk_vessel: '案头器皿',
  decor_fixture: '房间摆件', reading_booklet: '小册读物',
};
const EVENT_TEMPLATES = { book_swap: '旧书交换', tea_tasting: '茶点品鉴', early_closing: '临时提前打烊', porch_market: '露天小市集' };

const STANCE_STATUS = {
  UNFORMED: ['留白未定', 'neutral'], TENTATIVE: ['初步想法', 'accent'],
  FORMED: ['已成形主见', 'green'], REVISED: ['经历后修订', 'warm'],
};
const PROVENANCE = { firsthand_lived: '亲身试过', read_knowledge: '读过资料', partner_heard: '听你提起', tentative_guess: '暂且猜想' };
const PERSUASION_VERDICTS = {
  PERSUADED_TENTATIVE: '听进去一点，先记作初步想法',
  PARTIALLY_TAKEN_KEEP_DOUBT: '接受了一部分，仍留着疑问',
  NOT_CONVINCED_YET: '暂时还没有被说服',
};
const RESOLUTION_MODES = {
  ACCEPT_CHOICE_KEEP_REASONS: ['照你的选，但原先顾虑保留', 'warm'], KEEP_OWN_STANCE: ['各自保留原判', 'accent'],
  COMPROMISE_MIDDLE: ['采取折中方案', 'green'], REVISED_WITH_NEW_EVIDENCE: ['因新事实更新判断', 'green'],
};
const CHOICE_STATUS = { REVEALED: '已双边揭晓', DISCUSSED: '已交换看法', RESOLVED: '已落定' };

const COMMITMENT_KINDS = {
  BOOK_OR_ITEM_RESERVATION: '留货预订', SCHEDULED_APPOINTMENT: '共同约定', INDEPENDENT_NPC_PLAN: '街坊自理安排',
};
const COMMITMENT_STATUS = {
  ORDERED: ['等货中', 'accent'], WAITING_ARRIVAL: ['等货中', 'accent'], DELAYED_RESCHEDULED: ['延期改期', 'warm'],
  ARRIVED_HOLDING: ['已到店留存', 'green'], PICKED_UP: ['已取走', 'neutral'], HOLD_EXPIRED: ['保留期满转上架', 'warm'],
  SCHEDULED: ['已约好', 'accent'], ACTIVE_WINDOW: ['正在约定时间', 'green'], RESCHEDULED_INDOOR: ['遇雨改室内', 'warm'],
  FULFILLED: ['已履约', 'green'], MISSED_BY_SUBJECT: ['错过了时段', 'neutral'], PLANNED: ['街坊计划中', 'neutral'],
  IN_PROGRESS: ['正在进行', 'accent'], COMPLETED: ['已完成', 'neutral'], CANCELLED_BY_WEATHER: ['因雨取消', 'danger'],
  CANCELLED_WEATHER: ['因雨取消', 'danger'], CANCELLED_WITH_NOTICE: ['已告知取消', 'neutral'],
};
// Commitments that are over: listed after the open ones and never counted as open.
const TERMINAL_COMMITMENT_STATUS = new Set(['PICKED_UP', 'HOLD_EXPIRED', 'FULFILLED', 'MISSED_BY_SUBJECT', 'COMPLETED',
  'CANCELLED_BY_WEATHER', 'CANCELLED_WEATHER', 'CANCELLED_WITH_NOTICE']);

const NOTICE_KINDS = {
  RESERVATION_ARRIVED: '到货通知', RESERVATION_DELAYED: '到货延期', RESERVATION_HOLD_EXPIRED: '留存期满',
  TEMPORARY_CLOSE: '临时店休', WEATHER_CANCELLED: '雨天停摆', WEATHER_RESCHEDULED: '遇雨改室内',
  OUTDOOR_STALL: '门外小摊', NEW_TOPIC_READY: '街坊新话题', LIMITED_BATCH_ARRIVAL: '限量到店',
};
const TARGET_KINDS = { reading: '读物', booklet: '小册', draft: '草稿', note: '笔记', object: '小物', stance: '主见', record: '记录' };
const REASON_FACETS = {
  price: '价格', cost: '花费', wait: '排队耗时', queue: '等位', taste: '口味', distance: '路程',
  weather: '天气', energy: '精力', time: '时间', general: '考量',
};

// A venue's name: the world's own shop name for it, else the default, else the id.
function venueLabel(venueId, worldData) {
  const id = stringText(venueId);
  if (!id) return '';
  for (const npc of objects(recordOf(worldData).npcs)) {
    if (stringText(npc.venue_id) === id) {
      const name = firstString(npc, ['shop_name_cn', 'venue_name_cn']);
      if (name) return name;
    }
  }
  if (VENUE_LABELS[id]) return VENUE_LABELS[id];
  return codeWord(id, null, { fallback: '街角小店' });
}

// [label, tone] of a key in a table of pairs, else the key itself in the neutral tone.
function tonedLabel(table, key, fallback) {
  const found = table[key];
  return found ? found : [key || fallback || '', 'neutral'];
}
