// The season model's four constant tables (season_model.h): the 24 solar terms, the day
// corrections of single years, the four seasons' microclimates and the town regulars' seasonal
// habits.
#pragma once

#include <array>
#include <string_view>

namespace velkin {

// Compile-time tables of numbers and Chinese texts for other code to look up; nothing here
// computes or changes. A solar term is identified by its position in its table, and the correction
// rows point back to it by that index together with a year. The microclimate rows and each
// regular's lines follow the order of kSeasonOrder, so one season index from 0 to 3 picks the
// matching entry in each. Reordering one table without its partners would pair a season or a term
// with the wrong data.
struct SolarTermRow {
  std::string_view termId;
  std::string_view nameCN;
  int month;
  double c2000;  // coefficient C for 2000-2099 (and every year outside 1900-1999)
  double c1900;  // coefficient C for 1900-1999
  // Six consecutive terms share a season: 2-7 spring, 8-13 summer, 14-19 autumn, while winter
  // wraps round the year's end as 20-23 and 0-1.
  std::string_view season;
  std::string_view phenologyCN;
};

// In index order: term 2k is the first term of month k+1, term 2k+1 the second.
inline constexpr std::array<SolarTermRow, 24> v05SolarTermTable = {{
    {"xiaohan", "小寒", 1, 5.4055, 6.11, "winter", "寒气渐深，窗边泡热茶时白汽格外明显"},
    {"dahan", "大寒", 1, 20.12, 20.84, "winter", "岁末风紧，傍晚适合早点拧亮书桌暖灯"},
    {"lichun", "立春", 2, 3.87, 4.6295, "spring", "寒意初松，向阳坡角的风软了一分"},
    {"yushui", "雨水", 2, 18.73, 19.4599, "spring", "檐角微润，石阶缝里的青苔慢慢返青"},
    {"jingzhe", "惊蛰", 3, 5.63, 6.3826, "spring", "春气微动，巷口老树枝头鼓起浅绿新芽"},
    {"chunfen", "春分", 3, 20.646, 21.4155, "spring", "昼夜平分，午后东窗照进来的光最匀净"},
    {"qingming", "清明", 4, 4.81, 5.59, "spring", "风清景明，微雨刚停时坡道空气格外清爽"},
    {"guyu", "谷雨", 4, 20.1, 20.888, "spring", "春雨温润，窗台绿植抽新叶正快"},
    {"lixia", "立夏", 5, 5.52, 6.318, "summer", "树冠渐密，午后穿堂风里带了点暖意"},
    {"xiaoman", "小满", 5, 21.04, 21.86, "summer", "初夏风爽，小院晾晒的衣物干得利落"},
    {"mangzhong", "芒种", 6, 5.678, 6.5, "summer", "空气微润，出门散步自然往傍晚挪了挪"},
    {"xiazhi", "夏至", 6, 21.37, 22.2, "summer", "白昼最长，晚上七点半天边还留着暮光"},
    {"xiaoshu", "小暑", 7, 7.108, 7.928, "summer", "暑气渐盛，树荫石阶与穿堂风最解热"},
    {"dashu", "大暑", 7, 22.83, 23.65, "summer", "盛夏蝉声细密，冰箱里的冷麦茶最抢手"},
    {"liqiu", "立秋", 8, 7.5, 8.35, "autumn", "晚风初爽，傍晚路面的热气散得早了些"},
    {"chushu", "处暑", 8, 23.13, 23.95, "autumn", "暑意渐收，天高云淡适合顺坡走远路"},
    {"bailu", "白露", 9, 7.646, 8.44, "autumn", "清晨石栏微凉，夜里开窗适合只留小缝"},
    {"qiufen", "秋分", 9, 23.042, 23.822, "autumn", "秋光清透，书桌前最耐安安静静久坐"},
    {"hanlu", "寒露", 10, 8.318, 9.098, "autumn", "露水偏凉，坡道长椅边开始攒起干爽落叶"},
    {"shuangjiang", "霜降", 10, 23.438, 24.218, "autumn", "深秋风脆，巷口傍晚常飘来烤红薯甜香"},
    {"lidong", "立冬", 11, 7.438, 8.218, "winter", "初冬收风，端上桌的热茶比夏天凉得快些"},
    {"xiaoxue", "小雪", 11, 22.36, 23.08, "winter", "天黑明显变早，玻璃内侧容易结一层薄雾"},
    {"daxue", "大雪", 12, 7.18, 7.9, "winter", "寒气沉实，渡口与面包铺都温着驱寒热饮"},
    {"dongzhi", "冬至", 12, 21.94, 22.6, "winter", "白昼最短，屋里暖灯与一碗热汤圆最熨帖"},
}};

// Year and term together form the key, since 2089 has a row for term 19 and another for term 20.
// The rows are sorted by term, not by year.
struct SolarTermCorrection {
  int year;
  int termIdx;
  // Signed shift of the formula's day: {2026, 3, -1} puts yushui of 2026 one day earlier, {2008,
  // 9, +1} puts xiaoman of 2008 one day later.
  int days;
};

// Years whose term falls a day off the formula; every other year and term is corrected by 0.
inline constexpr std::array<SolarTermCorrection, 13> v05SolarTermCorrections = {{
    {2019, 0, -1},
    {1982, 0, +1},
    {2082, 1, +1},
    {2026, 3, -1},
    {2084, 5, +1},
    {2008, 9, +1},
    {2016, 12, +1},
    {2002, 14, +1},
    {2089, 19, +1},
    {2089, 20, +1},
    {1978, 21, +1},
    {1954, 22, +1},
    {2021, 23, -1},
}};

struct SeasonMicroclimateDef {
  std::string_view season;
  std::string_view labelCN;
  std::string_view sunlightWindow;
  // Minutes after midnight, the same time that opens sunlightWindow as text: 06:30 is 6 * 60 + 30
  // = 390. The two must be changed together.
  int sunriseMin;
  // Matches the end of sunlightWindow in the same way: winter's 16:30 is 990.
  int sunsetMin;
  std::string_view sunArc;
  double ambientTempBaseC;
  // Signed: 1.5 in summer, negative in the other three seasons.
  double indoorWindowTempShiftC;
  // Spring's 1.0 is the neutral value; summer has the lowest, 0.78, and winter the highest, 1.45,
  // in line with the lidong text that tea cools faster than in summer.
  double teaCoolingMultiplier;
  std::string_view frostEase;
  double frostTempThresholdC;
  // Runs opposite to the tea multiplier: highest in summer, 1.65, and lowest in winter, 0.62.
  double frostMeltMultiplier;
  std::string_view soundscapePalette;
  std::string_view soundHintCN;
  std::string_view windowMotif;
  std::string_view blankGroveToneCN;
  std::string_view dinerSeasonalSpecialCN;
};

inline constexpr std::array<SeasonMicroclimateDef, 4> v05SeasonMicroclimates = {{
    {"spring", "春日", "06:30-18:00", 390, 1080, "gentle_mid", 16.5, -1.5, 1.0, "morning_cool_only", 13.0, 1.15,
     "spring_breeze_shimmer", "春风轻拂与远林清浅泛音", "floating_petals_pale_green_beam", "新抽浅绿草芽与零星落瓣",
     "春笋若竹汤"},
    {"summer", "夏时", "05:30-19:30", 330, 1170, "high_bright", 27.5, 1.5, 0.78, "rain_mist_only", 11.0, 1.65,
     "summer_cicada_evening_pulse", "树荫穿堂风与傍晚细密虫声", "high_sun_swaying_leaf_shadow", "浓密绿荫与晚风凉石阶",
     "冷麦茶配梅子冷面"},
    {"autumn", "秋意", "06:30-17:30", 390, 1050, "low_golden_slant", 15.0, -2.5, 1.28, "crisp_dusk_mist", 14.5, 0.95,
     "autumn_crisp_leaf_rustle", "干爽秋风与院边落叶轻响", "amber_slant_drifting_ginkgo_maple",
     "金黄银杏与红枫落叶铺在石阶边", "秋刀鱼配热味增汤"},
    {"winter", "冬景", "07:45-16:30", 465, 990, "low_pale_early_dusk", 5.5, -4.5, 1.45, "easy_winter_condensation",
     16.5, 0.62, "winter_muffled_glass_hum", "窗外低沉冷风与室内暖灯微静", "early_dusk_warm_lamp_frost_rim_snow",
     "清瘦枝影与石阶背阴处薄霜残雪", "萝卜牛腩热锅与热玉米浓汤"},
}};

struct RegularSeasonalTweak {
  std::string_view regular;
  std::array<std::string_view, 4> lines;  // spring, summer, autumn, winter
};

// The position is the season index: autumn is 2, so v05SeasonMicroclimates[2] and a regular's
// lines[2] are both autumn.
inline constexpr std::array<std::string_view, 4> kSeasonOrder = {"spring", "summer", "autumn", "winter"};

// A row with fewer than four lines still compiles and leaves empty views at its end, so count the
// lines when adding a regular.
inline constexpr std::array<RegularSeasonalTweak, 5> v05RegularSeasonalTweaks = {{
    {"auntie_lin", {"艾草盐卷与软餐包", "冰镇柠檬盐面包", "烤栗子吐司与肉桂苹果卷", "热乎红豆奶油包与厚吐司"}},
    {"uncle_zhou",
     {"窗边晾晒植物图鉴旧册", "推开木格窗挂半幅竹帘引风", "门口木箱摆出夹银杏叶的秋日诗集",
      "挂上厚棉门帘、小暖器旁烘着旧纸香"}},
    {"student_chen",
     {"帆布包里插着写生铅笔", "烘衣房外晚风微热、手边搁着冰汽水", "薄外套兜里揣着干爽梧桐叶",
      "借着烘衣机暖气烘暖微凉指尖"}},
    {"feeder_su",
     {"矮墙根冒出新草芽、刚换净猫水碗", "把猫碗挪进老树浓荫底下避晒", "落叶堆边橘猫正揣爪晒斜阳",
      "替避风纸箱多垫了一层厚旧毛巾"}},
    {"keeper_he",
     {"渡口木亭泡上明前新茶", "大玻璃壶里镇着解暑凉麦茶", "茶亭小炉换上醇厚焙茶", "小炉一直温着老姜茶与热玉米浓汤"}},
}};

}  // namespace velkin
