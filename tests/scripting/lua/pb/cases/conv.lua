-- pb.conv: the boundary table (number mode) and the string forms.
local min, max = math.mininteger, math.maxinteger
local xs = {0, -1, 1, 2147483647, -2147483648, 2147483648, 4294967295, max, min}
local names = {"encode_int32", "encode_uint32", "encode_sint32", "decode_sint32", "encode_sint64", "decode_sint64"}
local expected = {
  {0, 0, 0, 0, 0, 0},
  {-1, 4294967295, 1, -2147483648, 1, min},
  {1, 1, 2, -1, 2, -1},
  {2147483647, 2147483647, 4294967294, -1073741824, 4294967294, -1073741824},
  {-2147483648, 2147483648, 4294967295, 1073741824, 4294967295, 9223372035781033984},
  {-2147483648, 2147483648, 4294967295, 1073741824, 4294967296, 1073741824},
  {-1, 4294967295, 1, -2147483648, 8589934590, -2147483648},
  {-1, 4294967295, 1, -2147483648, -2, -4611686018427387904},
  {0, 0, 0, 0, -1, 4611686018427387904},
}
function inMode(mode, f, ...)
  pb.option(mode)
  local ok, r = pcall(f, ...)
  pb.option("int64_as_number")
  if not ok then error(r, 0) end
  return r
end
local rows = {}
for i, x in ipairs(xs) do
  for k, name in ipairs(names) do
    rows[#rows + 1] = {string.format("conv.%s(%s)", name, math.tointeger(x) == min and "math.mininteger" or x),
                       tostring(expected[i][k])}
  end
end
for _, row in ipairs({
  {"inMode('int64_as_string', conv.encode_sint64, math.maxinteger)", [["#18446744073709551614"]]},
  {"inMode('int64_as_string', conv.encode_sint64, math.mininteger)", [["#18446744073709551615"]]},
  {"inMode('int64_as_string', conv.encode_sint64, 2147483648)", [["#4294967296"]]},
  {"inMode('int64_as_string', conv.encode_int32, -1)", [["#18446744073709551615"]]},
  {"inMode('int64_as_string', conv.encode_uint32, -1)", "4294967295"},
  {"inMode('int64_as_hexstring', conv.decode_sint64, math.maxinteger)", [["#-0x4000000000000000"]]},
  {"conv.decode_sint64('#18446744073709551614'), conv.decode_sint64('#0xFFFFFFFFFFFFFFFF')",
   "9223372036854775807, -9223372036854775808"},
  {"conv.encode_float(1.0), conv.encode_double(1.0), conv.encode_float(1e40), conv.encode_float('-2')",
   "1065353216, 4607182418800017408, 2139095040, 3221225472"},
  {"conv.decode_float(0x7FC00000), conv.decode_float(1065353216), conv.decode_double(4607182418800017408)",
   "nan, 1.0, 1.0"},
  {"conv.decode_double(conv.encode_double(0.1)), conv.decode_float(conv.encode_float(-0.5))", "0.1, -0.5"},
  {"conv.decode_int32 == conv.encode_int32, conv.decode_uint32 == conv.encode_uint32", "true, true"},
  {"conv.encode_float({})", "error: bad argument #1 to 'encode_float' (number expected, got table)"},
  {"conv.encode_int32('x')", "error: integer format error: 'x'"},
  {"conv.encode_int32(0.5)", "error: integer format error: '0.5'"},
  {"conv.encode_sint32()", "error: bad argument #1 to 'encode_sint32' (number/string expected, got no value)"},
}) do rows[#rows + 1] = row end
return rows
