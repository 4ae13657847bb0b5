#pragma once

struct lua_State;

// Opens "pb.slice": read cursors (Lua type pb.Slice) over a string, buffer or slice.
//   slice.new([data[, i[, j]]]) / slice(...) -> a slice of bytes i..j, level 1 (no data: 0)
//   s:unpack(fmt, ...) reads values and moves the cursor; slice.unpack(data, fmt, ...) too
//   s:enter() enters the length-delimited value at the cursor; s:enter(i, j) a range;
//   s:leave([n]) -> s, level; s:level([n]); s:reset(...) / s:delete() -> s
// A slice keeps its data alive; a buffer's bytes are copied when the slice is made, so
// later changes to the buffer cannot move memory under the slice.
int luaopen_pb_slice(lua_State* L);
