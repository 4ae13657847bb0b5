#pragma once

struct lua_State;

// Opens "pb.conv": the integer and floating-point conversions of the wire formats
// (encode_int32, encode_uint32, encode_sint32, decode_sint32, encode_sint64, decode_sint64,
// encode_float, decode_float, encode_double, decode_double, decode_int32, decode_uint32).
// Results follow pb.option's int64 mode.
int luaopen_pb_conv(lua_State* L);
