// libcurl, opened when the first exchange needs it instead of linked into the program.
//
// The library and the thirty it brings (TLS, Kerberos, LDAP, SSH, IDN) hold about 4 MiB of a
// desktop that may never talk to a service (before the backend is installed, or while it is
// stopped), and run their initialisers at every start. Only loopback_http.cpp and the updater's
// remote reads (lifecycle/update_fetch.cpp) call libcurl, and only through this table.
//
// The first call opens "libcurl.so.4" and initialises it; its outcome (the table, or why the
// library could not be opened) is kept for the life of the process. Safe from any thread.
#pragma once

#include "common/result.h"

#include <curl/curl.h>

namespace velkin {

struct CurlLibrary {
  decltype(&curl_easy_init) easyInit;
  decltype(&curl_easy_cleanup) easyCleanup;
  decltype(&curl_easy_reset) easyReset;
  decltype(&curl_easy_setopt) easySetopt;
  decltype(&curl_easy_perform) easyPerform;
  decltype(&curl_easy_strerror) easyStrerror;
  decltype(&curl_easy_getinfo) easyGetinfo;
  decltype(&curl_slist_append) slistAppend;
  decltype(&curl_slist_free_all) slistFreeAll;
};

Result<const CurlLibrary*> curlLibrary();

// Whether the library has been opened by this process (for tests of what a start loads).
bool curlLibraryOpened();

}  // namespace velkin
