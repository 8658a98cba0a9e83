// Buying an item from the town's shop or store, using an owned item, and the world package.
#include "common/config_store.h"
#include "common/text.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/route_registry.h"
#include "living/world/town_routes.h"
#include "living/world/world_package.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <chrono>

namespace velkin {

namespace {

// Shared by both writes below, buying and using.
constexpr std::chrono::milliseconds kWriteLimit{10000};

void handleItemUse(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  std::string itemInstanceId;
  if (!decodeStrictJSONObject(w, r, kTownBodyCap, RecordFields().add("item_instance_id", itemInstanceId))) {
    return writeTownBadJSON(w);
  }
  // Trimming comes before the emptiness check, so an id of blanks alone is refused here and no
  // call goes to the day service.
  const std::string id = trimmed(itemInstanceId);
  if (id.empty()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", "缺少物品实例 ID"}});
  // The operation key is minted on this side and is not taken from the request body.
  const Json request{{"item_instance_id", id}, {"operation_key", mintOpKey("desk-use")}};
  writeTownPhoneReply(w, desk.phone().phonePostJSON(kItemsUsePath, request, kWriteLimit));
}

void handleShopBuy(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"POST"})) return;
  std::string channel, catalogItemId, itemName;
  // The three strings are bound to their members here and filled by the decode below, so they must
  // be declared first and outlive it.
  const RecordFields body =
      RecordFields().add("channel", channel).add("catalog_item_id", catalogItemId).add("item_name", itemName);
  if (!decodeStrictJSONObject(w, r, kTownBodyCap, body)) return writeTownBadJSON(w);
  const std::string id = trimmed(catalogItemId);
  if (id.empty()) return writeJSON(w, 200, Json{{"ok", false}, {"reason", "缺少商品 ID"}});
  // Only "store" selects the store, whatever its case or outer blanks: " Store " does, while an
  // empty or unknown channel goes to the shop. This one flag picks the key prefix, the custom name
  // and the path, which keeps the three in agreement.
  const bool store = toLowerUnicode(trimSpace(channel)) == "store";
  Json request{{"catalog_item_id", id}, {"operation_key", mintOpKey(store ? "desk-store" : "desk-shop")}};
  const std::string name = cleanCustomItemName(itemName);
  // A custom name goes along only for the store and only if something is left after cleaning; for
  // the shop it is dropped without an error.
  if (store && !name.empty()) request["item_name"] = name;
  const char* path = store ? kStorePurchasesPath : kPurchasesPath;
  writeTownPhoneReply(w, desk.phone().phonePostJSON(path, request, kWriteLimit));
}

void handleWorldPackage(Desktop& desk, const Request&, ReplyWriter& w) {
  // The configuration is fetched for this request, so the bundle is chosen by the settings in
  // force now.
  writeJSON(w, 200, *desk.worldPackages().loadWorldPackageBundle(desk.config().current()));
}

}  // namespace

void registerShopRoutes(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05/shop/buy", handleShopBuy);
  bindings.bind("/api/v05/item/use", handleItemUse);
  bindings.bind("/api/v05/world-package", handleWorldPackage);
}

}  // namespace velkin
