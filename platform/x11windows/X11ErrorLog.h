#pragma once

// Stands in for the Win32 rule that a failed window call returns an error and the program
// goes on: Xlib's default error handler prints the error and exits the process, so an error
// the server sends for one request (a title longer than a request can carry, a window gone)
// would end the client.
//
// Keeps: installErrorLog makes every X error of the process one log line naming the error,
// the request and the resource, and the program goes on. titleLimit is the longest title,
// in bytes, that the server of $DISPLAY takes in one request, with room for the compound
// text Xlib may make of it.
//
// LIMITATIONS: the handler is the process's one Xlib error handler: a library that installs
// its own for a while (and sets the default back) leaves it out until installErrorLog runs
// again. A lost connection is an I/O error, which Xlib still ends the process for.

#include <cstddef>

namespace vorn::x11windows
{

void installErrorLog();
// Figured once from $DISPLAY; 65,535 when there is no display.
std::size_t titleLimit();

} // namespace vorn::x11windows
