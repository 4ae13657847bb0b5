#pragma once

struct lua_State;

// Opens "pb.io": whole-file binary reads and writes for scripts.
//   io.read([name]) -> the bytes of the file (standard input without a name); a name must be
//     a regular file of at most 256 MiB
//   io.write(data...) -> its last argument, after writing to standard output and flushing
//   io.dump(name, data...) -> its last argument, after writing the file
// A failure gives nil, "<name>: <reason>" and the errno.
int luaopen_pb_io(lua_State* L);
