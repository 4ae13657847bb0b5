#pragma once

struct lua_State;

// Opens the module "pb": protocol-buffer messages for scripts, described by the descriptor
// sets that `protoc --descriptor_set_out --include_imports` writes.
//   pb.load(bytes)          -> true | false, message
//   pb.loadfile(name)       -> true | false, message (read through FileUtils)
//   pb.clear()              drops every loaded type
//   pb.encode(type, table)  -> wire bytes | nil, message
//   pb.decode(type, bytes)  -> table | nil, message
// Types go by their full name ("pkg.Msg"). Nothing here raises into the script for bad
// descriptor sets, bad wire bytes or bad tables.
int luaopen_pb(lua_State* L);
