/*
 * Loads libcurl at run time and fills a table with pointers to its functions. The first call to
 * curlLibrary does the work under a once flag while concurrent callers wait. Later calls get a
 * copy of the stored outcome, so a failed load is reported again, not retried.
 */
#include "common/curl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace velkin {

namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

struct LoadOnce {
  std::once_flag once;
  CurlLibrary table{};
  Result<const CurlLibrary*> outcome{Error{"not loaded"}};
  // Atomic because curlLibraryOpened reads it without going through the once flag.
  std::atomic<bool> opened{false};
};

LoadOnce& loadOnce() {
  static LoadOnce state;
  return state;
}

template <typename Function>
bool bind(void* handle, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(::dlsym(handle, name));
  return slot != nullptr;
}

Result<const CurlLibrary*> open(CurlLibrary& table) {
  // RTLD_NOW resolves the library's undefined symbols here, so a missing dependency fails the load
  // instead of a later call.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return Error{std::string("cannot load ").append(kLibraryName).append(": ").append(why ? why : "unknown")};
  }
  using InitFunction = decltype(&curl_global_init);
  InitFunction globalInit = nullptr;
  // The chain stops at the first missing name and leaves the later slots null, so the table may be
  // handed out only when complete is true.
  const bool complete = bind(handle, "curl_global_init", globalInit) &&
                        bind(handle, "curl_easy_init", table.easyInit) &&
                        bind(handle, "curl_easy_cleanup", table.easyCleanup) &&
                        bind(handle, "curl_easy_reset", table.easyReset) &&
                        bind(handle, "curl_easy_setopt", table.easySetopt) &&
                        bind(handle, "curl_easy_perform", table.easyPerform) &&
                        bind(handle, "curl_easy_strerror", table.easyStrerror) &&
                        bind(handle, "curl_easy_getinfo", table.easyGetinfo) &&
                        bind(handle, "curl_slist_append", table.slistAppend) &&
                        bind(handle, "curl_slist_free_all", table.slistFreeAll);
  if (!complete) {
    ::dlclose(handle);
    return Error{std::string(kLibraryName).append(" lacks a function this program calls")};
  }
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    ::dlclose(handle);
    return Error{std::string(kLibraryName).append(" could not be initialised")};
  }
  return &table;  // the handle stays open for the life of the process
}

}  // namespace

Result<const CurlLibrary*> curlLibrary() {
  LoadOnce& state = loadOnce();
  std::call_once(state.once, [&state] {
    // The pointer kept in outcome refers to state.table, which lives as long as the static state.
    state.outcome = open(state.table);
    state.opened.store(state.outcome.ok());
  });
  return state.outcome;
}

bool curlLibraryOpened() { return loadOnce().opened.load(); }

}  // namespace velkin
