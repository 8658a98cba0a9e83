// An uploaded or stored suitcase (zip bytes or JSON text): extractSuitcaseArchiveBytes as the
// import runs it.
//
// Holds: every input gives either one of the reader's own messages or a whole result; a result
// has an object for its bundle (and for its manifest when there is one), and nothing it holds is
// larger than the limits allow (the persona within the decompressed total).
#include "fuzz_target.h"

#include "lifecycle/suitcase_archive.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  static const std::set<std::string> kMessages = {
      "搬家包内容为空", "搬家包文件超过 16MB 安全上限", "无法解析 ZIP 搬家包", "ZIP 搬家包条目数量超出安全上限",
      "ZIP 搬家包含非法路径条目", "ZIP 搬家包不允许包含符号链接", "ZIP 搬家包单文件体积超出安全上限",
      "ZIP 搬家包解压总大小超出安全上限", "读取 ZIP 条目失败", "解压 ZIP 条目失败", "bundle.json 格式无效",
      "ZIP 搬家包内缺少 bundle.json", "搬家包不是有效的 .zip 或 .json 文件", "ZIP 搬家包含重复条目，无法确定以哪一份为准"};
  const std::string_view bytes = fuzz::asText(data, size);
  const Result<SuitcaseContents> r = extractSuitcaseArchiveBytes(bytes);
  if (!r.ok()) {
    FUZZ_CHECK(kMessages.count(r.error()) == 1, "{}: unexpected error {}", fuzz::excerpt(bytes), r.error());
    return 0;
  }
  FUZZ_CHECK(r->bundle.is_object(), "{}: bundle {}", fuzz::excerpt(bytes), r->bundle.type_name());
  FUZZ_CHECK(!r->manifest || r->manifest->is_object(), "{}: manifest", fuzz::excerpt(bytes));
  FUZZ_CHECK(r->soul.size() <= kSuitcaseMaxTotalBytes, "{}: persona of {} bytes", fuzz::excerpt(bytes), r->soul.size());
  return 0;
}
