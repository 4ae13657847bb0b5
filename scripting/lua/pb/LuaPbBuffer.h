#pragma once

struct lua_State;

// Opens "pb.buffer": byte buffers (Lua type pb.Buffer) that scripts append values to.
//   buffer.new(data...) / buffer(data...)  -> a buffer holding the data joined
//   b:reset(data...) -> b;  b:delete() frees the bytes, the buffer stays usable and empty
//   b:pack(fmt, ...) -> b;  buffer.pack(fmt, ...) -> the packed bytes as a string
//   b:result / b:tohex / b:fromhex ([i[, j]]) -> text of the bytes i..j; #b is the length
// The module table is the buffers' metatable.
int luaopen_pb_buffer(lua_State* L);
