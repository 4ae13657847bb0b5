#pragma once

#include "lua.h"

// The scripts' "ax.Downloader", written against Lua's own C interface: a full userdata that
// holds one engine downloader, with the script's callbacks in a registry table keyed by the
// downloader's address.
//
// - ax.Downloader:new(hints) (the hints only in method form), then the three setters, then
//   createDownloadFileTask / createDownloadDataTask; each returns a copy of the task's names.
// - Callbacks run on the main thread only, looked up at each notice. Background tasks report
//   on the downloader's worker: their notices are copied and posted to the main thread in
//   order, a task's waiting progress notices merged into one.
// - A refused task's error callback runs inside the create call; when it fails, the create
//   call raises. A callback failing at any other time is logged.
// - __gc ends the downloader once (also when a script calls it); every method afterwards
//   raises "ax.Downloader.<name>: the downloader was released".
int register_downloader_class(lua_State* L);
