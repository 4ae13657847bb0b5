-- pb: the int64 result modes, the hex and range helpers, type formats and options.
-- modes(code) gives the values of the expression `code` in the three int64 modes.
function modes(code)
  local f = assert(load("return " .. code))
  local r = {}
  for _, mode in ipairs({"int64_as_number", "int64_as_string", "int64_as_hexstring"}) do
    pb.option(mode)
    local ok, v = pcall(f)
    r[#r + 1] = ok and v or "raised: " .. v
  end
  pb.option("int64_as_number")
  return table.unpack(r)
end
return {
  {"modes('slice.unpack(buffer.pack(\"U\", -1), \"U\")')", [[-1, "#18446744073709551615", "#0xFFFFFFFFFFFFFFFF"]]},
  {"modes('slice.unpack(buffer.pack(\"I\", -1), \"I\")')", [[-1, -1, -1]]},
  {"modes('slice.unpack(buffer.pack(\"I\", math.mininteger), \"I\")')",
   [[-9223372036854775808, "#-9223372036854775808", "#-0x8000000000000000"]]},
  {"modes('slice.unpack(buffer.pack(\"v\", 4294967295), \"v\")')", [[4294967295, 4294967295, 4294967295]]},
  {"modes('slice.unpack(buffer.pack(\"v\", 4294967296), \"v\")')", [[4294967296, "#4294967296", "#0x100000000"]]},
  {"modes('slice.unpack(buffer.pack(\"J\", -2147483649), \"J\")')", [[-2147483649, "#-2147483649", "#-0x80000001"]]},
  {"modes('slice.unpack(buffer.pack(\"i\", -2147483648), \"i\")')", [[-2147483648, -2147483648, -2147483648]]},
  {"modes('slice.unpack(buffer.pack(\"x\", -1), \"x\")')", [[4294967295, 4294967295, 4294967295]]},
  {"modes('slice.unpack(buffer.pack(\"X\", 2^32 // 1), \"X\")')", [[4294967296, "#4294967296", "#0x100000000"]]},
  {"modes('slice.unpack(buffer.pack(\"Y\", -2^32 // 1), \"Y\")')", [[-4294967296, "#-4294967296", "#-0x100000000"]]},
  {"modes('conv.encode_uint32(-1)')", [[4294967295, 4294967295, 4294967295]]},
  -- the "#" forms read back as integer arguments
  {"buffer.tohex(buffer.pack('UU', '#18446744073709551615', '#0xFFFFFFFFFFFFFFFF'))",
   [["FF FF FF FF FF FF FF FF FF 01 FF FF FF FF FF FF FF FF FF 01"]]},
  -- helpers over any data
  {"pb.tohex('ab'), pb.tohex(buffer.new('ab'), 2), pb.fromhex('61 62'), pb.result('abc', 2, 2)",
   [["61 62", "62", "ab", "b"]]},
  {"pb.tohex(1)", "error: bad argument #1 to 'tohex' (string/buffer/slice expected, got number)"},
  -- type formats
  {"pb.typefmt('int32')", [["i", 5]]},
  {"pb.typefmt('i')", [["int32", 5]]},
  {"pb.typefmt('bytes'), pb.typefmt('string'), pb.typefmt('message')", [["s", "t", "S", 11]]},
  {"pb.typefmt('varint')", [["v", 0]]},
  {"pb.typefmt('v'), pb.typefmt('d'), pb.typefmt('q')", [["varint", "32bit", "64bit", 1]]},
  {"pb.typefmt('enum'), pb.typefmt('sint64')", [["v", "J", 18]]},
  {"pb.typefmt('nope'), pb.typefmt('!')", [["!", "!", -1]]},
  -- options
  {"pb.option('nope')", "error: invalid option 'nope'"},
  {"pb.option()", "error: bad argument #1 to 'option' (string expected, got no value)"},
  {"pb.defaults('no.Such')", "error: type 'no.Such' does not exists"},
  {"pb.pack('no.Such')", "error: type 'no.Such' does not exists"},
  {"pb.unpack('no.Such', '')", "error: type 'no.Such' does not exists"},
  {"pb.hook('no.Such')", "error: bad argument #1 to 'hook' (type not found)"},
  {"pb.encode_hook('no.Such')", "error: bad argument #1 to 'encode_hook' (type not found)"},
  {"pb.state(5)", "error: bad argument #1 to 'state' (pb.State expected, got number)"},
  {"pb.type('no.Such'), pb.field('no.Such', 1), pb.enum('no.Such', 'A')", "nil, nil"},
}
