// The page's scripts and style sheet, served from the files built into the executable.
//
// "/js/<name>" and "/styles/<name>" serve flat file names only, GET and HEAD, with protective
// headers and no caching, so a reload always gets the scripts of the running build.
#pragma once

#include "server/reply_writer.h"
#include "server/request.h"

#include <string_view>

namespace velkin {

class PartnerRouteBindings;

// Binds the handlers of the "/styles/" and "/js/" rows of the partner route table.
void registerStageAssetRoutes(PartnerRouteBindings& bindings);

// Serves one file of an embedded set (see server/embedded_assets.h) below a route prefix:
// the name is the path after `prefix`; a name that is empty, ".", holds "..", "/" or "\", does
// not end (in any letter case) with `extension`, or names no file of `set` (compared exactly)
// gets the plain 404. Other methods than GET and HEAD get 405 METHOD_NOT_ALLOWED.
void serveV05StageAsset(ReplyWriter& w, const Request& r, std::string_view prefix, std::string_view set,
                        std::string_view extension, std::string_view contentType);

}  // namespace velkin
