// The shared-works routes of the partner generation: plain relays to the day service's phone API
// (relay_frame.h) and the routes of the companion stores (living/stores/companion_stores.h).
//
//   /api/v05/note               POST  {kind, title, body, note_id, expected_head, future_question}
//   /api/v05/project            any   ?id=    a project, with its future_questions
//   /api/v05/project/versions   any   ?id=    its versions
//   /api/v05/project/version    any   ?id=&vid=  {ok, version, compare}
//   /api/v05/project/close      POST  {id, expected_revision}
//   /api/v05/project/commit     POST  {id, title, content, expected_head, future_question}
//   /api/v05/project/questions  GET, POST  the future questions (question_routes.cpp)
//   /api/v05/phrases            GET, POST  the shared-phrase book (store_routes.cpp)
//   /api/v05/action-receipts    any   ?since_ms=&limit=  the action receipts
//   /api/v05/reading...         a page, an import, the bookmark and annotations (reading_routes.cpp)
//   /api/v05/album/..., /camera the album's import and images, the camera (album_routes.cpp)
//   /api/v05/memory/...         the memory insights, enable, claims check and control
//                               (memory_routes.h)
//   /api/v05/social, /contact   the social hub and contact events (social_routes.cpp)
//   /api/v05/share...           the share inbox: detail, drafts and actions (share_routes.cpp)
//   /api/v05/material/import, /api/v05/shared-practice/...  materials and the shared practice
//                               (practice_routes.cpp)
//   /api/v05/research...        research studies (research_routes.cpp)
//
// Body caps are those of the rows (partner_route_table.cpp).
#pragma once

namespace velkin {

class PartnerRouteBindings;

// Binds every shared-works route to its row of the partner route table.
void registerWorksRoutes(PartnerRouteBindings& bindings);

// The per-file registrations behind it.
void registerProjectRoutes(PartnerRouteBindings& bindings);
void registerQuestionRoutes(PartnerRouteBindings& bindings);
void registerStoreRoutes(PartnerRouteBindings& bindings);
void registerReadingRoutes(PartnerRouteBindings& bindings);
void registerAlbumRoutes(PartnerRouteBindings& bindings);
void registerSocialRoutes(PartnerRouteBindings& bindings);
void registerShareRoutes(PartnerRouteBindings& bindings);
void registerPracticeRoutes(PartnerRouteBindings& bindings);
void registerResearchRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
