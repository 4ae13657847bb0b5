-- pb.slice: each row is an expression and the text of its results (strings quoted), or the
-- error it raises. rt(fmt, ...) packs the values and reads them back with the same format.
function rt(fmt, ...) return slice.unpack(buffer.pack(fmt, ...), fmt) end
-- A slice over '\3\2ab' .. 'z' entered twice: the value 'ab' inside the value '\2ab'.
function nested()
  local s = slice.new('\3\2abz')
  return s:enter():enter()
end
return {
  -- every letter, packed and read back
  {"rt('v', 300), rt('v', -1), rt('d', -1), rt('q', -1)", "300, -1, 4294967295, -1"},
  {"rt('s', 'ab'), rt('t', 'a\\0b')", [["ab", "a\0b"]]},
  {"rt('b', true), rt('b', false), rt('f', 1.5), rt('F', 0.1)", "true, false, 1.5, 0.1"},
  {"rt('i', -1), rt('i', 4294967295), rt('j', -5), rt('u', -1), rt('x', -1), rt('y', -1)",
   "-1, -1, -5, 4294967295, 4294967295, -1"},
  {"rt('I', math.mininteger), rt('J', math.mininteger), rt('U', -1), rt('X', -1), rt('Y', -2)",
   "-9223372036854775808, -9223372036854775808, -1, -1, -2"},
  {"rt('vsbt', 1, 'x', true, 'y')", [[1, "x", true, "y"]]},
  {"slice.unpack('abc', 'c', 2), slice.unpack('\\2ab', 'S'), slice.unpack('\\2ab', 's')", [["ab", "ab", "ab"]]},
  -- the end of the view
  {"slice.unpack('\\1', 'vvv')", "1, nil"},
  {"slice.unpack('\\1', 'vv@')", "1, nil"},
  {"slice.unpack('\\1', 'v@')", "1, 2"},
  {"slice.unpack('', 'v')", "nil"},
  {"slice.unpack('', '')", ""},
  {"slice.unpack('ab', string.rep('v', 1000000))", "97, 98, nil"},
  {"slice.unpack('', string.rep('@', 1000001))", "error: stack overflow (too many results)"},
  -- bad values
  {"slice.unpack('\\128', 'v')", "error: invalid varint value at offset 1"},
  {"slice.unpack('\\1' .. string.rep('\\255', 10) .. '\\1', 'vv')", "error: invalid varint value at offset 2"},
  {"slice.unpack(string.rep('\\255', 9) .. '\\1', 'v')", "-1"},
  {"slice.unpack('ab', 'd'), 1", "error: invalid fixed32 value at offset 1"},
  {"slice.unpack('abcd', 'q')", "error: invalid fixed64 value at offset 1"},
  {"slice.unpack('\\5ab', 's')", "error: invalid bytes value at offset 1"},
  {"slice.unpack('\\5ab', 't')", "error: unfinished bytes (len 5 at offset 1)"},
  {"slice.unpack('\\255\\255\\255\\255\\255\\255\\255\\255\\255\\1', 'S')",
   "error: invalid bytes length: -1 (at offset 1)"},
  {"slice.unpack('abc', 'c', 4)", "error: invalid sub string at offset 1"},
  {"slice.unpack('abc', 'c', 0)", "error: invalid sub string at offset 1"},
  {"slice.unpack('abc', 'c')", "error: bad argument #2 to 'unpack' (format argument exceed)"},
  {"slice.unpack('abc', 'g')", "error: unknown type group (10)"},
  {"slice.unpack('abc', 'z')", "error: bad argument #2 to 'unpack' (invalid formater: 'z')"},
  {"slice.unpack('abc', 'v v')", "error: bad argument #2 to 'unpack' (invalid formater: ' ')"},
  {"slice.new('abc'):unpack('(')", "error: bad argument #1 to 'unpack' (invalid formater: '(')"},
  {"slice.unpack('abc')", "error: bad argument #2 to 'unpack' (string expected, got no value)"},
  {"slice.unpack(5, 'v')", "error: bad argument #1 to 'unpack' (string/buffer/slice expected, got number)"},
  -- cursor letters
  {"slice.unpack('abcdef', '@c@', 2)", [[1, "ab", 3]]},
  {"slice.unpack('abcdef', '*c', 3, 2), slice.unpack('abcdef', '*c', -1, 1)", [["cd", "f"]]},
  {"slice.unpack('abcdef', '*@*@*@', 0, -100, 100)", "1, 1, 7"},
  {"slice.unpack('abcdef', '+c+@', 2, 1, 100)", [["c", 7]]},
  {"slice.unpack('abcdef', 'c+@', 2, -2), slice.unpack('abcdef', 'c+@', 2, -3)", [["ab", "ab", 1]]},
  {"select(2, slice.unpack('abcdef', 'c+@', 2, -3))", "1"},
  {"slice.unpack('abcdef', 'c+@', 2, -4)", "error: cursor moved before the view's start (to position -1)"},
  {"slice.unpack('abcdef', 'c+@', 2, math.mininteger)",
   "error: cursor moved before the view's start (to position -9223372036854775805)"},
  {"slice.unpack('abcdef', '*')", "error: bad argument #2 to 'unpack' (format argument exceed)"},
  -- the slice object
  {"tostring(slice.new()):match('^pb%.Slice: 0x%x+$') ~= nil", "true"},
  {"slice.new():level(), slice.new('ab'):level(), #slice.new(), #slice('abc')", "0, 1, 0, 3"},
  {"slice.new('abcdef', 3, 4):unpack('@c@', 2)", [[3, "cd", 5]]},
  {"#slice.new('abcdef', 3, 4), slice.new('abcdef', 3, 4):unpack('*c', 1, 2)", [[2, "ab"]]},
  {"slice.new('abcdef', 5, 2):unpack('v')", "nil"},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 2) return s:result(), s:result(2, 3), #s end)()",
   [["cdef", "de", 4]]},
  {"slice.new('\\1\\2'):tohex(), slice.new('6162'):fromhex()", [["01 02", "ab"]]},
  {"(function() local s = slice.new('ab') s:reset('xyz', 2) return s:level(), s:result() end)()", [[1, "yz"]]},
  {"(function() local s = slice.new('ab') return s:reset() == s, s:level(), #s end)()", "true, 0, 0"},
  {"(function() local s = slice.new('ab') return s:delete() == s, s:level(), s:unpack('v') end)()",
   "true, 0, nil"},
  {"(function() local b = buffer.new('ab') local s = slice.new(b) b:reset('zz') return s:result() end)()",
   [["ab"]]},
  {"(function() local s = slice.new('abcd') s:unpack('c', 1) return slice.new(s):unpack('@c', 3) end)()",
   [[1, "bcd"]]},
  {"(function() local s = slice.new('abcd') s:unpack('c', 1) s:reset(s) return s:result() end)()", [["bcd"]]},
  {"slice.new({})", "error: bad argument #1 to 'new' (string/buffer/slice expected, got table)"},
  {"slice.new('ab'):level('x')", "error: bad argument #1 to 'level' (number expected, got string)"},
  -- enter and leave
  {"(function() local s = slice.new('\\3abcxy') s:enter() local l = s:level() local a, b, c = s:unpack('@c@', 3)"
     .. " local _, back = s:leave() return l, a, b, c, back, s:unpack('@c', 2) end)()",
   [[2, 1, "abc", 4, 1, 5, "xy"]]},
  {"nested():level()", "3"},
  {"nested():level(3)", "3, 3, 4"},
  {"nested():level(-1)", "3, 3, 4"},
  {"nested():level(2)", "5, 2, 4"},
  {"nested():level(1)", "5, 1, 5"},
  {"nested():level(0)", "1, 1, 5"},
  {"nested():level(4)", ""},
  {"nested():unpack('@c', 2)", [[1, "ab"]]},
  {"(function() local s = nested() local _, l = s:leave(2) return l, s:unpack('@c', 1) end)()", [[1, 5, "z"]]},
  {"(function() local s = nested() local _, l = s:leave() return l, s:unpack('@') end)()", "2, 4"},
  {"(function() local s = nested() local _, l = s:leave(3) return l, s:unpack('@'), #s end)()", "1, 1, 5"},
  {"(function() local s = nested() local _, l = s:leave(-1) return l, s:unpack('@'), #s end)()", "1, 1, 5"},
  {"(function() local s = nested() local _, l = s:leave(0) return l, s:unpack('@c', 2) end)()", [[3, 1, "ab"]]},
  {"nested():leave(4)", "error: level (4) exceed max level 3"},
  {"slice.new():leave()", "error: level (1) exceed max level 0"},
  {"(function() local s = slice.new('abcdef', 3, 4) local _, l = s:leave() return l, #s end)()", "1, 6"},
  {"slice.new('\\5ab'):enter()", "error: bytes wireformat expected at offset 1"},
  {"slice.new():enter()", "error: bytes wireformat expected at offset 1"},
  {"(function() local s = slice.new('abcdef') s:enter(2, 4) local r = {s:unpack('@c', 3)}"
     .. " s:leave() return r[1], r[2], s:unpack('c', 1) end)()",
   [[2, "bcd", "a"]]},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 2) s:enter(1, 2) return s:unpack('@c', 2) end)()",
   [[-1, "ab"]]},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 4) s:enter(-1) return #s, s:unpack('@') end)()",
   "1, -2"},
  -- A range entered after the cursor moved: i..j still count from the anchor, the old cursor
  -- becomes the anchor (here past the entered bytes' end), and no move leaves the bytes.
  {"(function() local s = require'pb.slice'.new('abcdef') s:unpack('c', 3) s:enter(1, 2)"
     .. " return s:unpack('*c', 0, 1e8) end)()", "error: invalid sub string at offset 0"},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 3) s:enter(1, 2)"
     .. " return s:unpack('*c', 0, 1e6) end)()", "error: invalid sub string at offset 0"},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 3) s:enter(1, 2)"
     .. " return #s, s:level(-1) end)()", "2, 1, 4, 2"},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 3) s:enter(1, 2)"
     .. " return s:unpack('@*@*@*@', 0, 1, -1) end)()", "-2, 0, 0, 0"},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 3) s:enter(1, 2)"
     .. " return s:unpack('+@c*+@c', -1, 2, 0, -2, 1) end)()", [[-2, "ab", -2, "a"]]},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 3) s:enter(1, 2) return s:unpack('+', -2) end)()",
   "error: cursor moved before the view's start (to position -4)"},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 3) s:enter(1, 2)"
     .. " return s:unpack('+', math.mininteger) end)()",
   "error: cursor moved before the view's start (to position -9223372036854775808)"},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 3) s:enter(1, 2) s:enter(1, 1)"
     .. " return #s, s:unpack('@*@c', 1, 1) end)()", [[0, 3, 1, "a"]]},
  -- an anchor before the entered bytes: '*' 1 goes back to the old cursor
  {"(function() local s = slice.new('abcdef') s:unpack('c', 1) s:enter(3, 4)"
     .. " return s:unpack('@c*c', 2, 1, 3) end)()", [[2, "cd", "bcd"]]},
  {"(function() local s = slice.new('abcdef') s:unpack('c', 1) s:enter(3, 4) return s:unpack('+', -3) end)()",
   "error: cursor moved before the view's start (to position -1)"},
  {"(function() local s = slice.new('abcdef') s:enter(2, 5) s:enter(2, 3) local r = s:unpack('c', 2)"
     .. " s:leave() return r, s:unpack('@c', 4) end)()", [["bc", 2, "bcde"]]},
  -- ranges: 1-based and inclusive, negative from the end, clamped, i > j empty
  {"slice.new('abcdef', -2):result(), slice.new('abcdef', 0, 100):result(), slice.new('abcdef', -100, -5):result()",
   [["ef", "abcdef", "ab"]]},
  {"slice.new('abcdef', 4, 3):result(), #slice.new('abcdef', 7), #slice.new('abcdef', math.maxinteger)",
   [["", 0, 0]]},
  {"slice.new('abcdef', math.mininteger, math.maxinteger):result(), slice.new('abcdef', math.maxinteger,"
     .. " math.mininteger):result()", [["abcdef", ""]]},
  {"slice.new('abcdef', 2, 4):result(-1), slice.new('abcdef', 2, 4):result(0, 1)", [["d", "b"]]},
  {"(function() local s = slice.new('abcdef') s:enter(0, 100) return #s, s:unpack('@c', 6) end)()",
   [[6, 1, "abcdef"]]},
  {"(function() local s = slice.new('abcdef') s:enter(-2) return #s, s:unpack('@c', 2) end)()", [[2, 5, "ef"]]},
  {"(function() local s = slice.new('abcdef') s:enter(5, 2) return #s, s:unpack('@v') end)()", "0, 5, nil"},
  {"(function() local s = slice.new('abcdef') s:enter(math.maxinteger) return #s, s:unpack('@*@', 0) end)()",
   "0, 7, 1"},
  {"(function() local s = slice.new('abcdef') s:enter(math.mininteger, math.maxinteger) return #s end)()", "6"},
  {"(function() local s = slice.new('abcdef') s:enter(-100, -100) return #s, s:unpack('@') end)()", "0, 1"},
  {"slice.new('abcdef'):enter(1e100)", "error: bad argument #1 to 'enter' (number has no integer representation)"},
  -- counts and moves at the integer range's edges
  {"slice.unpack('abc', 'c', math.maxinteger)", "error: invalid sub string at offset 1"},
  {"slice.unpack('abc', 'c', -1)", "error: invalid sub string at offset 1"},
  {"slice.unpack('abc', 'c', math.mininteger)", "error: invalid sub string at offset 1"},
  {"slice.unpack('abc', '*c', math.maxinteger, 1)", "error: invalid sub string at offset 4"},
  {"slice.unpack('abc', '+c', math.maxinteger, 1)", "error: invalid sub string at offset 4"},
  {"slice.unpack('abc', '*c', math.mininteger, 3), slice.unpack('abc', '*+@', -1, -1)", [["abc", 2]]},
  {"slice.unpack('abc', '+*@+@', 2, math.maxinteger, math.mininteger + 1)",
   "error: cursor moved before the view's start (to position -9223372036854775803)"},
  {"slice.unpack('abc', 'c', 1e100)", "error: bad argument #3 to 'unpack' (number has no integer representation)"},
  -- slices over empty strings
  {"slice.new(''):enter()", "error: bytes wireformat expected at offset 1"},
  {"(function() local s = slice.new('') s:enter(1, 1) return s:level(), #s, s:unpack('@*+@v', 0, -1) end)()",
   "2, 0, 1, 1, nil"},
  {"slice.unpack('', 'c', 1), 1", "error: invalid sub string at offset 1"},
  {"slice.new('', math.maxinteger, math.mininteger):level(1)", "1, 1, 0"},
  {"select(2, slice.new(''):leave(math.mininteger)), select(2, slice.new(''):leave(math.maxinteger))",
   "error: level (9223372036854775807) exceed max level 1"},
  {"select(2, slice.new(''):leave(math.mininteger)), slice.new():enter(-1):level()", "1, 1"},
}
