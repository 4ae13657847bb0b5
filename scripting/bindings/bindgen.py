#!/usr/bin/env python3
"""Writes the Lua bindings of one module from its binding tables.

Usage: bindgen.py --module ax_base --namespace ax --order ORDER --out DIR TABLE...

ORDER lists the module's Lua types in registration order, one a line. Each TABLE
(a .bind file) holds class headers and their rows:

    class ax.Node : ax.Object = ax::Node "engine/2d/Node.h" new=autorelease
      addChild (ax.Node, int) | (ax.Node) | (ax.Node, int, int) | (ax.Node, int, std::string_view) -> self
      removeChild (ax.Node!, bool=true) -> self
      getTag () -> int integer

Class header: Lua type, ':' and the Lua base ('none' for no base), '=' and the native
class ('-' while no engine class exists: no type-map entries) with its header, then
flags: new=autorelease (objects under reference counting), new=lua (Lua owns what
new makes and a collector deletes it through the class), plain (pushed as a plain
pointer, outside reference counting), as=Short (class table name).

Row: Lua name ('lua=native' when the binding keeps a native name, 'new' for the
constructor), 'static', then the forms in try order joined by '|'. One form makes the
one-operation shape (trailing 'T=default' parameters make shorter counts); several
forms, or the word 'ovl', make the overload shape. A form may end with '@op' (the native
operation it calls), '+expr' (fixed arguments passed after the converted ones) and
'-> result' (else the row's last result applies). Flags after the result: integer
(numbers pushed as Lua integers), custom (hand-written body under custom/), nosweep (process-wide effects), adopt (the engine
hands over a new object with one reference: it is autoreleased before the push),
dynamic (a plain object result is looked up by its dynamic type, the declared class when
that has no Lua class), count=N (the count an overload binding reports; default: the last form's),
when=Op (a member calls its operation only when cobj->Op of the same arguments holds, and
pushes nil otherwise: operations defined only for what Op accepts),
require=FN (a member raises the invalid-arguments text and calls nothing unless FN(cobj, the
same arguments) holds: FN is a function of the module's custom headers),
fn=NAME (the binding's whole function name), msg=NAME (the method name of the count text),
dropboxes (a plain singleton's destroyer: the class's boxes are emptied before the call),
const (an object result that the engine hands out as a const pointer), bycount (forms of
distinct counts, each run as the one-operation shape: the count picks one, all its
conversions run and a failure raises the invalid-arguments text).
The result word 'argument' calls, then hands back the row's last argument; 'nil' calls and
pushes nil (a result without a Lua form); 'void*' pushes a light userdata;
'std::set<std::string>' an array of the names in order; 'Map<ax.X>' a table keyed by the
map's names holding the objects whose Lua class is known.
The result word id64 pushes a 64-bit id as a Lua integer holding its 64 bits, and the
parameter word id64 takes an integer unchanged (a float is truncated). The result word
hash32 pushes a 32-bit value's FNV-1a hash as a Lua integer; uint32 pushes
the low 32 bits of an integer as an unsigned number (a set top bit stays positive).

Parameter words are the type words of the binding frame; a Lua class name is an
object ('!' after it: nil fails the conversion), 'Vector<ax.X>' an array of objects,
'callback' a callback that is not converted (passed empty; 'callback as T'
names the empty function's type where setters are overloaded), 'nc(Type)' a type without conversion,
'ax::Data' the owned byte buffer, 'StringMap' a table of string keys to strings (other entries
skipped). An object of a Lua type that no registration
creates names its native pointee in braces: 'ax.Mat4{const ax::Mat4}'.

Enumeration header: 'enum', the Lua table's type name, '=' and the native enumeration
with its header; its indented lines list the constant names in registration order. Each
constant is the enumerator of that name, pushed as a float; aliases are rows of their own.

    enum axb.PixelFormat = ax::backend::PixelFormat "engine/renderer/backend/PixelFormat.h"
      PVRTC4 PVRTC4A ... NONE

--uses names the tables of the other modules: a row's object result of a class that another
module binds is pushed as that class, whatever the order the modules register in (the
script calls the row after every module has registered). The manifest lists the rows whose
result names a class that no table binds: those push nil.
--module-function names the module's register (default register_all_<module>); a class
register that would take the same name gets the suffix _class.

Outputs: one <table>.cpp per table file with the bindings and the class registers,
<module>_register.cpp with register_all_<module>, and <module>_manifest.cpp with the
tables' description for the tests (classes, names, kinds, forms).
"""

import argparse
import os
import re
import sys

NUMBER_WORDS = {
    'int': ('int32_t', 'luaval_to_int32'),
    'unsigned int': ('uint32_t', 'luaval_to_uint32'),
    'unsigned short': ('uint16_t', 'luaval_to_ushort'),
    'uint8_t': ('uint16_t', 'luaval_to_uint8'),
    'long': ('int32_t', 'luaval_to_long'),
    'ssize_t': ('int32_t', 'luaval_to_long'),
    'long long': ('int64_t', 'luaval_to_long_long'),
    'id64': ('uint64_t', 'axbind::toId64'),
    'float': ('double', 'luaval_to_number'),
    'double': ('double', 'luaval_to_number'),
}
VALUE_WORDS = {
    'bool': ('bool', 'luaval_to_boolean', '(L, {i}, &{v}, "{m}")'),
    'std::string': ('std::string', 'luaval_to_std_string', '(L, {i}, &{v})'),
    'std::string_view': ('std::string_view', 'luaval_to_std_string_view', '(L, {i}, &{v}, "{m}")'),
    'Vec2': ('ax::Vec2', 'luaval_to_vec2', '(L, {i}, &{v}, "{m}")'),
    'Vec3': ('ax::Vec3', 'luaval_to_vec3', '(L, {i}, &{v}, "{m}")'),
    'Size': ('ax::Size', 'luaval_to_size', '(L, {i}, &{v}, "{m}")'),
    'Rect': ('ax::Rect', 'luaval_to_rect', '(L, {i}, &{v}, "{m}")'),
    'Color3B': ('ax::Color3B', 'luaval_to_color3b', '(L, {i}, &{v}, "{m}")'),
    'Color4B': ('ax::Color4B', 'luaval_to_color4b', '(L, {i}, &{v}, "{m}")'),
    'Color4F': ('ax::Color4F', 'luaval_to_color4f', '(L, {i}, &{v}, "{m}")'),
    'Mat4': ('ax::Mat4', 'luaval_to_mat4', '(L, {i}, &{v}, "{m}")'),
    'BlendFunc': ('ax::BlendFunc', 'luaval_to_blendfunc', '(L, {i}, &{v}, "{m}")'),
    'ValueMap': ('ax::ValueMap', 'luaval_to_ccvaluemap', '(L, {i}, &{v}, "{m}")'),
    'ValueVector': ('ax::ValueVector', 'luaval_to_ccvaluevector', '(L, {i}, &{v}, "{m}")'),
    'ValueMapIntKey': ('ax::ValueMapIntKey', 'luaval_to_ccvaluemapintkey', '(L, {i}, &{v}, "{m}")'),
    'TTFConfig': ('ax::TTFConfig', 'luaval_to_ttfconfig', '(L, {i}, &{v}, "{m}")'),
    'FontDefinition': ('ax::FontDefinition', 'luaval_to_fontdefinition', '(L, {i}, &{v}, "{m}")'),
    'std::vector<std::string>': ('std::vector<std::string>', 'luaval_to_std_vector_string', '(L, {i}, &{v}, "{m}")'),
    'std::vector<unsigned short>': ('std::vector<uint16_t>', 'luaval_to_std_vector_ushort',
                                    '(L, {i}, &{v}, "{m}")'),
    'UniformLocation': ('ax::backend::UniformLocation', 'luaval_to_uniformlocation', '(L, {i}, &{v}, "{m}")'),
    'SamplerDescriptor': ('ax::backend::SamplerDescriptor', 'luaval_to_samplerdescriptor',
                          '(L, {i}, &{v}, "{m}")'),
    'AnimationInfo': ('axstudio::timeline::AnimationInfo', 'luaval_to_animationInfo', '(L, {i}, &{v}, "{m}")'),
    'std::vector<float>': ('std::vector<float>', 'luaval_to_std_vector_float', '(L, {i}, &{v}, "{m}")'),
    'std::vector<int>': ('std::vector<int>', 'luaval_to_std_vector_int', '(L, {i}, &{v}, "{m}")'),
    'StringMap': ('std::unordered_map<std::string, std::string>', 'luaval_to_std_map_string_string',
                  '(L, {i}, &{v}, "{m}")'),
}
# Initial values, so that a failed conversion leaves nothing undefined behind.
VALUE_INIT = {'bool': 'false'}
RESULT_PUSH = {
    'bool': 'axlua_pushboolean(L, r ? 1 : 0);',
    'std::string': 'lua_pushlstring(L, r.data(), r.size());',
    'std::string_view': 'lua_pushlstring(L, r.data(), r.size());',
    'const char*': 'axlua_pushstring(L, r);',
    'Vec2': 'axbind::pushVec2(L, r);',
    'Vec3': 'vec3_to_luaval(L, r);',
    'Size': 'size_to_luaval(L, r);',
    'Rect': 'rect_to_luaval(L, r);',
    'Color3B': 'color3b_to_luaval(L, r);',
    'Color4B': 'color4b_to_luaval(L, r);',
    'Color4F': 'color4f_to_luaval(L, r);',
    'Mat4': 'mat4_to_luaval(L, r);',
    'BlendFunc': 'blendfunc_to_luaval(L, r);',
    'AffineTransform': 'affinetransform_to_luaval(L, r);',
    'ValueMap': 'axvaluemap_to_luaval(L, r);',
    'ValueVector': 'axvaluevector_to_luaval(L, r);',
    'ValueMapIntKey': 'axvaluemapintkey_to_luaval(L, r);',
    'Value': 'axvalue_to_luaval(L, r);',
    'TTFConfig': 'ttfconfig_to_luaval(L, r);',
    'std::vector<std::string>': 'std_vector_string_to_luaval(L, r);',
    'ResourceData': 'resourcedata_to_luaval(L, r);',
    'hash32': 'pointer_hash_to_luaval(L, static_cast<uint32_t>(r));',
    'uint32': 'axlua_pushnumber(L, static_cast<double>(static_cast<uint32_t>(r)));',
    'id64': 'lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint64_t>(r)));',
    'UniformLocation': 'uniformlocation_to_luaval(L, r);',
    'void*': 'lua_pushlightuserdata(L, const_cast<void*>(static_cast<const void*>(r)));',
    'std::set<std::string>': 'gamebind::pushNames(L, r);',
    'AttributeBindInfoMap': 'attributes_to_luaval(L, r);',
    'AnimationInfo': 'animationInfo_to_luaval(L, r);',
    'std::vector<float>': 'std_vector_float_to_luaval(L, r);',
}
ROW_FLAGS = {'integer', 'custom', 'nosweep', 'dynamic', 'adopt', 'dropboxes', 'const', 'bycount'}
# The engine's types carry their namespace; the game's global classes have bare names.
LUA_TYPE = re.compile(r'^((axb?|axui|axs)\.[A-Za-z_][A-Za-z0-9_]*|VK[A-Za-z0-9_]+|UtilEx|FixUIUtils|PlatformAdapter|'
                      r'JWCustomView|AtlasBuilder)$')


class TableError(Exception):
    pass


class Param:
    def __init__(self, text, where):
        text = text.strip()
        self.default = None
        self.nonnull = False
        self.pointee = None
        m = re.match(r'^(.*?)\s*=\s*(.+)$', text)
        if m and not text.startswith('nc('):
            text, self.default = m.group(1).strip(), m.group(2).strip()
        m = re.match(r'^(.*)\{(.+)\}$', text)
        if m:
            text, self.pointee = m.group(1).strip(), m.group(2).strip()
        if text.endswith('!'):
            text, self.nonnull = text[:-1], True
        self.cast = None
        m = re.match(r'^(.*\S)\s+as\s+(\S+)$', text)
        if m:
            text, self.cast = m.group(1), m.group(2)
        self.word = text
        if text in NUMBER_WORDS or text in VALUE_WORDS:
            self.kind = 'value'
        elif LUA_TYPE.match(text):
            self.kind = 'object'
        elif re.match(r'^Vector<(.+)>$', text) and LUA_TYPE.match(text[7:-1]):
            self.kind = 'objects'
            self.element = text[7:-1]
        elif text == 'callback':
            self.kind = 'callback'
        elif re.match(r'^nc\((.+)\)$', text):
            self.kind = 'nc'
        elif text == 'ax::Data':
            self.kind = 'data'
        else:
            raise TableError('%s: unknown parameter word "%s"' % (where, text))


class Form:
    def __init__(self, text, where):
        text = text.strip()
        self.result = None
        m = re.match(r'^(.*?)\s*->\s*(.+)$', text)
        if m:
            text, self.result = m.group(1).strip(), m.group(2).strip()
        m = re.match(r'^\((.*)\)\s*(.*)$', text)
        if not m:
            raise TableError('%s: a form is a parenthesised parameter list, not "%s"' % (where, text))
        inner, rest = m.group(1).strip(), m.group(2).strip()
        self.params = [Param(p, where) for p in split_params(inner)] if inner else []
        self.op = None
        self.fixed = []
        for tok in re.findall(r'@[A-Za-z_][A-Za-z0-9_]*|\+[^+@]+', rest):
            if tok.startswith('@'):
                self.op = tok[1:]
            else:
                self.fixed.append(tok[1:].strip())
        leftover = re.sub(r'@[A-Za-z_][A-Za-z0-9_]*|\+[^+@]+', '', rest).strip()
        if leftover:
            raise TableError('%s: unexpected "%s" after a form' % (where, leftover))
        self.required = sum(1 for p in self.params if p.default is None)
        seen_default = False
        for p in self.params:
            if p.default is not None:
                seen_default = True
            elif seen_default:
                raise TableError('%s: a parameter without default follows one with a default' % where)


def split_params(text):
    out, depth, cur = [], 0, ''
    for ch in text:
        if ch in '<({':
            depth += 1
        elif ch in '>)}':
            depth -= 1
        if ch == ',' and depth == 0:
            out.append(cur)
            cur = ''
        else:
            cur += ch
    out.append(cur)
    return out


class Row:
    def __init__(self, cls, text, where):
        self.cls = cls
        self.where = where
        m = re.match(r'^([A-Za-z_][A-Za-z0-9_]*)(?:=([A-Za-z_][A-Za-z0-9_]*))?\s*(.*)$', text)
        if not m:
            raise TableError('%s: a row starts with its Lua name' % where)
        self.lua, native, rest = m.group(1), m.group(2), m.group(3)
        self.native = native or self.lua
        self.kind = 'member'
        if self.lua == 'new':
            self.kind = 'ctor'
        self.overloaded = False
        words = rest.split()
        while words and words[0] in ('static', 'ovl'):
            if words[0] == 'static':
                self.kind = 'static'
            else:
                self.overloaded = True
            words.pop(0)
        rest = ' '.join(words)
        self.flags = set()
        self.count = None
        self.when = None
        self.require = None
        self.fn = None
        self.msg = None
        # Flags trail the last result.
        while True:
            m = re.match(r'^(.*?)\s*(?<![\w=])(integer|custom|nosweep|dynamic|adopt|dropboxes|const|bycount|count=\d+|'
                         r'when=\w+|require=[\w:]+|fn=\w+|msg=\w+)$', rest)
            if not m:
                break
            rest, flag = m.group(1), m.group(2)
            if flag.startswith('count='):
                self.count = int(flag[6:])
            elif flag.startswith('when='):
                self.when = flag[5:]
            elif flag.startswith('require='):
                self.require = flag[8:]
            elif flag.startswith('fn='):
                self.fn = flag[3:]
            elif flag.startswith('msg='):
                self.msg = flag[4:]
            else:
                self.flags.add(flag)
        if 'custom' in self.flags and not rest.strip().startswith('('):
            self.forms = []
            self.result = None
            return
        self.forms = [Form(f, where) for f in split_forms(rest)]
        if not self.forms:
            raise TableError('%s: a row needs at least one form' % where)
        if len(self.forms) > 1 and 'bycount' not in self.flags:
            self.overloaded = True
        last = self.forms[-1].result
        if last is None and self.kind != 'ctor':
            raise TableError('%s: the row has no result' % where)
        for f in self.forms:
            if f.result is None:
                f.result = last if last is not None else cls.lua
        self.result = last
        if self.overloaded:
            for f in self.forms:
                if any(p.default is not None for p in f.params):
                    raise TableError('%s: overload forms list each count; defaults belong to one-operation rows'
                                     % where)
        if self.kind == 'ctor':
            self.native = cls.short

    @property
    def function(self):
        if self.fn:
            return self.fn
        tail = 'constructor' if self.kind == 'ctor' else self.native
        return 'lua_%s_%s_%s' % (self.cls.module, self.cls.short, tail)

    @property
    def message(self):
        return '%s:%s' % (self.cls.lua, self.msg or self.native)

    def reported_count(self):
        if self.count is not None:
            return self.count
        if self.overloaded:
            return self.forms[-1].required
        return self.forms[0].required


def split_forms(text):
    out, depth, cur = [], 0, ''
    for ch in text:
        if ch in '(<{':
            depth += 1
        elif ch in ')}' or (ch == '>' and not cur.endswith('-')):
            depth -= 1
        if ch == '|' and depth == 0:
            out.append(cur)
            cur = ''
        else:
            cur += ch
    if cur.strip():
        out.append(cur)
    return out


class Class:
    def __init__(self, text, module, table, where):
        m = re.match(r'^class\s+(\S+)\s*:\s*(\S+)\s*=\s*(\S+)\s*(?:"([^"]+)")?\s*(.*)$', text)
        if not m:
            raise TableError('%s: class header "%s"' % (where, text))
        self.lua, base, native, self.header, flags = m.groups()
        if not LUA_TYPE.match(self.lua):
            raise TableError('%s: "%s" is no Lua type name' % (where, self.lua))
        self.base = '' if base == 'none' else base
        self.native = None if native == '-' else native
        if self.native and not self.header:
            raise TableError('%s: %s names a native class without its header' % (where, self.lua))
        self.short = self.lua.split('.', 1)[-1]
        self.new = None
        self.plain = False
        for flag in flags.split():
            if flag in ('new=autorelease', 'new=lua'):
                self.new = flag[4:]
            elif flag == 'plain':
                self.plain = True
            elif flag.startswith('as='):
                self.short = flag[3:]
            else:
                raise TableError('%s: unknown class flag "%s"' % (where, flag))
        if self.new == 'lua':
            self.plain = True
        self.module = module
        self.table = table
        self.rows = []
        self.where = where


class Enum:
    """An enumeration table: constants named as the enumerators, in registration order."""

    def __init__(self, text, module, table, where):
        m = re.match(r'^enum\s+(\S+)\s*=\s*(\S+)\s*"([^"]+)"\s*$', text)
        if not m:
            raise TableError('%s: enumeration header "%s"' % (where, text))
        self.lua, self.native, self.header = m.groups()
        if not LUA_TYPE.match(self.lua):
            raise TableError('%s: "%s" is no Lua type name' % (where, self.lua))
        self.short = self.lua.split('.', 1)[-1]
        self.names = []
        self.module = module
        self.table = table
        self.where = where
        # What the class checks read of every registered entry.
        self.base = ''
        self.rows = []
        self.new = None
        self.plain = False

    def add(self, text, where):
        for name in text.split():
            if not re.match(r'^[A-Za-z_][A-Za-z0-9_]*$', name):
                raise TableError('%s: "%s" is no constant name' % (where, name))
            if name in self.names:
                raise TableError('%s: %s listed twice' % (where, name))
            self.names.append(name)


def parse_table(path, module):
    classes = []
    includes = []
    cur = None
    name = os.path.splitext(os.path.basename(path))[0]
    with open(path, encoding='utf-8') as fh:
        for number, raw in enumerate(fh, 1):
            where = '%s:%d' % (path, number)
            line = raw.split(' #', 1)[0].rstrip() if not raw.lstrip().startswith('#') else ''
            if not line.strip():
                continue
            if line.startswith('class '):
                cur = Class(line, module, name, where)
                classes.append(cur)
            elif line.startswith('enum '):
                cur = Enum(line, module, name, where)
                classes.append(cur)
            elif line.startswith('include '):
                includes.append(line.split(None, 1)[1].strip().strip('"'))
            elif line.startswith((' ', '\t')):
                if cur is None:
                    raise TableError('%s: a row before any class' % where)
                if isinstance(cur, Enum):
                    cur.add(line, where)
                    continue
                row = Row(cur, line.strip(), where)
                if any(r.lua == row.lua for r in cur.rows):
                    raise TableError('%s: %s registered twice' % (where, row.lua))
                cur.rows.append(row)
            else:
                raise TableError('%s: neither a class header nor an indented row' % where)
    return name, classes, includes


class Emitter:
    def __init__(self, registry):
        self.registry = registry
        self.lines = []

    def w(self, text=''):
        self.lines.append(text)

    def native_of(self, lua, param=None):
        if param is not None and param.pointee:
            return param.pointee
        cls = self.registry.get(lua)
        if cls is None or cls.native is None:
            raise TableError('%s has no native class in the tables; name the pointee in braces' % lua)
        return cls.native

    # Conversions -------------------------------------------------------------------------

    def convert(self, row, param, index, var, indent):
        """Lines that declare var and set `ok` false when the conversion fails."""
        i = index + 2
        pad = ' ' * indent
        w = param.word
        if param.kind == 'value' and w in NUMBER_WORDS:
            ctype, fn = NUMBER_WORDS[w]
            return ['%s%s %s = 0;' % (pad, ctype, var),
                    '%sok = %s(L, %d, &%s, "%s") && ok;' % (pad, fn, i, var, row.message)]
        if param.kind == 'value':
            ctype, fn, args = VALUE_WORDS[w]
            init = VALUE_INIT.get(w, '{}')
            decl = '%s%s %s%s;' % (pad, ctype, var, init if init.startswith('{') else ' = ' + init)
            return [decl, '%sok = %s%s && ok;' % (pad, fn, args.format(i=i, v=var, m=row.message))]
        if param.kind == 'object':
            native = self.native_of(w, param)
            return ['%svoid* %sBox = nullptr;' % (pad, var),
                    '%sok = axbind::toObject(L, %d, "%s", %s, &%sBox) && ok;'
                    % (pad, i, w, 'true' if param.nonnull else 'false', var),
                    '%s%s* %s = static_cast<%s*>(%sBox);' % (pad, native, var, native, var)]
        if param.kind == 'objects':
            native = self.native_of(param.element)
            return ['%sax::Vector<%s*> %s;' % (pad, native, var),
                    '%s{' % pad,
                    '%s    std::vector<void*> entries;' % pad,
                    '%s    ok = axbind::toObjectList(L, %d, "%s", entries) && ok;' % (pad, i, param.element),
                    '%s    %s.reserve(entries.size());' % (pad, var),
                    '%s    for (void* entry : entries)' % pad,
                    '%s        %s.pushBack(static_cast<%s*>(entry));' % (pad, var, native),
                    '%s}' % pad]
        if param.kind == 'callback':
            return []
        raise TableError('internal: no conversion for %s' % w)

    def call_args(self, form, count, vars_):
        args = []
        for k, p in enumerate(form.params):
            if k < count:
                if p.kind == 'callback':
                    # An empty function; 'callback as T' picks one among overloaded setters.
                    args.append('%s{}' % (p.cast or ''))
                elif p.kind == 'value' and p.word == 'float':
                    args.append('static_cast<float>(%s)' % vars_[k])
                elif p.cast:
                    args.append('%s(%s)' % (p.cast, vars_[k]))
                elif p.kind == 'value' and p.word == 'uint8_t':
                    args.append('static_cast<uint8_t>(%s)' % vars_[k])
                else:
                    args.append(vars_[k])
            else:
                args.append(p.default)
        return args + form.fixed

    # Results -----------------------------------------------------------------------------

    def push(self, row, result, call, indent):
        pad = ' ' * indent
        out = []
        if result == 'self':
            out.append('%s%s;' % (pad, call))
            out.append('%slua_settop(L, 1);' % pad)
            out.append('%sreturn 1;' % pad)
            return out
        if result == 'nothing':
            out.append('%s%s;' % (pad, call))
            out.append('%sreturn 0;' % pad)
            return out
        if result == 'not-converted':
            # The result has no Lua form: the script receives the value on top.
            out.append('%sreturn 1;' % pad)
            return out
        if result == 'nil':
            # The operation runs for its effect; its result has no Lua form.
            out.append('%s(void)%s;' % (pad, call))
            out.append('%slua_pushnil(L);' % pad)
            out.append('%sreturn 1;' % pad)
            return out
        if result == 'argument':
            # The stack is not reset: the script receives its own last argument.
            out.append('%s%s;' % (pad, call))
            out.append('%sreturn 1;' % pad)
            return out
        out.append('%sauto&& r = %s;' % (pad, call))
        if 'adopt' in row.flags:
            out.append('%sif (r != nullptr)' % pad)
            out.append('%s    r->autorelease();' % pad)
        out.extend(self.push_value(row, result, pad))
        out.append('%sreturn 1;' % pad)
        return out

    def push_value(self, row, result, pad):
        if result in NUMBER_WORDS and result not in RESULT_PUSH:
            if 'integer' in row.flags:
                return ['%slua_pushinteger(L, static_cast<lua_Integer>(r));' % pad]
            return ['%saxlua_pushnumber(L, static_cast<double>(r));' % pad]
        if result in RESULT_PUSH:
            return [pad + RESULT_PUSH[result]]
        m = re.match(r'^Map<(.+)>$', result)
        if m:
            return ['%saxmap_string_key_to_luaval(L, r, "%s");' % (pad, m.group(1))]
        m = re.match(r'^Vector<(.+)>$', result)
        if m:
            return [
                '%slua_createtable(L, static_cast<int>(r.size()), 0);' % pad,
                '%sint slot = 1;' % pad,
                '%sfor (auto* element : r)' % pad,
                '%s{' % pad,
                '%s    if (axbind::pushRegisteredObject(L, element, "%s"))' % (pad, m.group(1)),
                '%s    {' % pad,
                '%s        lua_rawseti(L, -2, slot++);' % pad,
                '%s    }' % pad,
                '%s}' % pad]
        if LUA_TYPE.match(result):
            cls = self.registry.get(result)
            if cls is None or cls.native is None:
                # No table binds this name: the push gives nil.
                return ['%s(void)r;' % pad, '%slua_pushnil(L);' % pad]
            if cls.plain:
                if 'dynamic' in row.flags:
                    return ['%saxbind::pushPlainObject(L, r, r != nullptr ? typeid(*r) : typeid(%s), "%s");'
                            % (pad, cls.native, result)]
                return ['%saxbind::pushPlainObject(L, r, typeid(%s), "%s");' % (pad, cls.native, result)]
            if 'const' in row.flags:
                # A getter that hands out a const object: Lua's boxes are not const.
                return ['%saxbind::pushObject(L, const_cast<ax::Object*>(static_cast<const ax::Object*>(r)), "%s");'
                        % (pad, result)]
            return ['%saxbind::pushObject(L, static_cast<ax::Object*>(r), "%s");' % (pad, result)]
        raise TableError('%s: unknown result word "%s"' % (row.where, result))

    # Bindings ----------------------------------------------------------------------------

    @staticmethod
    def calls(row, form):
        """Whether a form reaches the engine operation (and so uses its receiver)."""
        if form.result == 'not-converted':
            return False
        return not any(p.kind in ('nc', 'data') for p in form.params)

    def call_expr(self, row, form, args):
        cls = row.cls
        op = form.op or row.native
        if row.kind == 'ctor':
            return 'new %s(%s)' % (cls.native, ', '.join(args))
        if row.kind == 'static':
            return '%s::%s(%s)' % (cls.native, op, ', '.join(args))
        return 'cobj->%s(%s)' % (op, ', '.join(args))

    def form_body(self, row, form, count, indent, shape):
        """Converts the arguments of one form with count arguments and calls it."""
        pad = ' ' * indent
        out = []
        data_at = next((k for k, p in enumerate(form.params[:count]) if p.kind == 'data'), None)
        if data_at is not None:
            out.append('%saxbind::raiseDataUnsupported(L);' % pad)
            return out
        vars_ = ['arg%d' % k for k in range(count)]
        nc_at = next((k for k, p in enumerate(form.params[:count]) if p.kind == 'nc'), None)
        upto = count if nc_at is None else nc_at
        converts = any(p.kind != 'callback' for p in form.params[:upto])
        if converts:
            out.append('%sbool ok = true;' % pad)
        if shape == 'one':
            for k in range(upto):
                out.extend(self.convert(row, form.params[k], k, vars_[k], indent))
            if nc_at is not None:
                if converts:
                    out.append('%s(void)ok;' % pad)
                # What was converted before the parameter without conversion goes unused.
                for k in range(upto):
                    if form.params[k].kind == 'object':
                        out.append('%s(void)%s;' % (pad, vars_[k]))
                out.append('%saxbind::raiseInvalidArguments(L, "%s");' % (pad, row.function))
                return out
            if converts:
                out.append('%sif (!ok)' % pad)
                out.append('%s{' % pad)
                out.append('%s    axbind::raiseInvalidArguments(L, "%s");' % (pad, row.function))
                out.append('%s}' % pad)
            out.extend(self.call_and_push(row, form, count, vars_, indent))
            return out
        # Overloads: a form stops at its first failed conversion.
        depth = indent
        closers = []
        for k in range(upto):
            out.extend(self.convert(row, form.params[k], k, vars_[k], depth))
            if form.params[k].kind != 'callback':
                out.append('%sif (ok)' % (' ' * depth))
                out.append('%s{' % (' ' * depth))
                closers.append(depth)
                depth += 4
        if nc_at is None:
            out.extend(self.call_and_push(row, form, count, vars_, depth))
        elif converts:
            out.append('%s(void)ok;' % (' ' * depth))
            for k in range(upto):
                if form.params[k].kind == 'object':
                    out.append('%s(void)%s;' % (' ' * depth, vars_[k]))
        for d in reversed(closers):
            out.append('%s}' % (' ' * d))
        return out

    def call_and_push(self, row, form, count, vars_, indent):
        pad = ' ' * indent
        args = self.call_args(form, count, vars_)
        if row.kind == 'ctor':
            out = ['%sauto* cobj = %s;' % (pad, self.call_expr(row, form, args))]
            if row.cls.new == 'lua':
                out.append('%saxlua_pushusertype(L, cobj, "%s");' % (pad, row.cls.lua))
                out.append('%saxlua_register_gc(L, lua_gettop(L));' % pad)
            else:
                out.append('%scobj->autorelease();' % pad)
                out.append('%saxbind::pushObject(L, cobj, "%s");' % (pad, row.cls.lua))
            out.append('%sreturn 1;' % pad)
            return out
        out = []
        if row.when:
            out.append('%sif (!cobj->%s(%s))' % (pad, row.when, ', '.join(args)))
            out.append('%s{' % pad)
            out.append('%s    lua_pushnil(L);' % pad)
            out.append('%s    return 1;' % pad)
            out.append('%s}' % pad)
        if row.require:
            out.append('%sif (!%s(%s))' % (pad, row.require, ', '.join(['cobj'] + args)))
            out.append('%s{' % pad)
            out.append('%s    axbind::raiseInvalidArguments(L, "%s");' % (pad, row.function))
            out.append('%s}' % pad)
        if 'dropboxes' in row.flags:
            # Boxes of the instance about to go would reach freed memory.
            out.append('%saxlua_dropboxes(L, "%s");' % (pad, row.cls.lua))
        return out + self.push(row, form.result, self.call_expr(row, form, args), indent)

    def binding(self, row):
        cls = row.cls
        if 'custom' in row.flags:
            return
        w = self.w
        w('int %s(lua_State* L)' % row.function)
        w('{')
        w('    try')
        w('    {')
        if row.kind == 'member':
            w('        auto* cobj = static_cast<%s*>(axlua_checkself(L, "%s", "%s"));'
              % (cls.native, cls.lua, row.function))
            if not any(self.calls(row, f) for f in row.forms):
                w('        (void)cobj;')
        w('        const int argc = lua_gettop(L) - 1;')
        if not row.overloaded:
            for form in row.forms:
                for count in range(form.required, len(form.params) + 1):
                    w('        if (argc == %d)' % count)
                    w('        {')
                    for line in self.form_body(row, form, count, 12, 'one'):
                        w(line)
                    w('        }')
        else:
            for form in row.forms:
                w('        if (argc == %d)' % len(form.params))
                w('        {')
                for line in self.form_body(row, form, len(form.params), 12, 'ovl'):
                    w(line)
                w('        }')
        if row.kind == 'static':
            raise_fn = 'raiseStaticOverloadCount' if row.overloaded else 'raiseStaticCount'
        else:
            raise_fn = 'raiseMemberCount'
        w('        axbind::%s(L, "%s", argc, %d);' % (raise_fn, row.message, row.reported_count()))
        w('    }')
        w('    catch (const std::exception& error)')
        w('    {')
        w('        axbind::pushRowError(L, "%s", error);' % row.message)
        w('    }')
        w('    return lua_error(L);')
        w('}')
        w()

    def collector(self, cls):
        w = self.w
        w('int lua_%s_%s_collect(lua_State* L)' % (cls.module, cls.short))
        w('{')
        w('    delete static_cast<%s*>(axbind::collectedObject(L));' % cls.native)
        w('    return 0;')
        w('}')
        w()

    def enum_register(self, enum):
        w = self.w
        w('int lua_register_%s_%s(lua_State* L)' % (enum.module, enum.short))
        w('{')
        w('    using E = %s;' % enum.native)
        w('    axlua_module(L, "%s", 0);' % enum.short)
        w('    axlua_beginmodule(L, "%s");' % enum.short)
        for name in enum.names:
            w('    axlua_constant(L, "%s", static_cast<lua_Number>(static_cast<std::underlying_type_t<E>>(E::%s)));'
              % (name, name))
        w('    axlua_endmodule(L);')
        w('    axluafix_register_type(typeid(E), "%s");' % enum.lua)
        w('    return 1;')
        w('}')
        w()

    def register(self, cls):
        w = self.w
        w('int %s(lua_State* L)' % class_register(cls.module, cls.short))
        w('{')
        w('    axlua_usertype(L, "%s");' % cls.lua)
        collector = 'lua_%s_%s_collect' % (cls.module, cls.short) if cls.new == 'lua' and cls.native else 'nullptr'
        w('    axlua_cclass(L, "%s", "%s", "%s", %s);' % (cls.short, cls.lua, cls.base, collector))
        w('    axlua_beginmodule(L, "%s");' % cls.short)
        for row in cls.rows:
            w('    axlua_function(L, "%s", %s);' % (row.lua, row.function))
        w('    axlua_endmodule(L);')
        if cls.native:
            w('    axluafix_register_type(typeid(%s), "%s");' % (cls.native, cls.lua))
        w('    return 1;')
        w('}')
        w()


MODULE_FUNCTION = {}


def class_register(module, short):
    name = 'lua_register_%s_%s' % (module, short)
    return name + '_class' if MODULE_FUNCTION.get(module) == name else name


def check_row(row, registry):
    for form in row.forms:
        for p in form.params:
            if p.kind == 'object' and not p.pointee:
                cls = registry.get(p.word)
                if cls is None or cls.native is None:
                    raise TableError('%s: %s has no native class; name the pointee in braces' % (row.where, p.word))
            if p.kind == 'objects':
                cls = registry.get(p.element)
                if cls is None or cls.native is None:
                    raise TableError('%s: %s has no native class' % (row.where, p.element))
    if (row.require or row.when) and row.kind != 'member':
        raise TableError('%s: only a member checks its arguments against its receiver' % row.where)
    if row.kind == 'member' and row.cls.native is None and 'custom' not in row.flags:
        raise TableError('%s: %s has rows but no native class' % (row.where, row.cls.lua))


def unbound_result(row, registry):
    """The Lua type of a row's object result that no table binds (its push gives nil), or None."""
    for form in row.forms:
        result = form.result or ''
        if LUA_TYPE.match(result):
            cls = registry.get(result)
            if cls is None or cls.native is None:
                return result
    return None


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as fh:
        fh.write(text)


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument('--module', required=True)
    ap.add_argument('--namespace', required=True)
    ap.add_argument('--order', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--custom-header', default='scripting/bindings/custom/CustomBindings.h')
    ap.add_argument('--uses', action='append', default=[],
                    help='a table of another module whose classes this one names')
    ap.add_argument('--module-function', default=None)
    ap.add_argument('tables', nargs='+')
    args = ap.parse_args(argv)
    module = args.module
    module_function = args.module_function or 'register_all_%s' % module
    MODULE_FUNCTION[module] = module_function

    tables = []
    registry = {}
    try:
        for path in args.tables:
            name, classes, includes = parse_table(path, module)
            tables.append((name, classes, includes))
            for cls in classes:
                if cls.lua in registry:
                    raise TableError('%s: %s is declared twice' % (cls.where, cls.lua))
                registry[cls.lua] = cls
        for path in args.uses:
            for cls in parse_table(path, 'other')[1]:
                registry.setdefault(cls.lua, cls)
        with open(args.order, encoding='utf-8') as fh:
            order = [l.split('#', 1)[0].strip() for l in fh]
        order = [o for o in order if o]
        own = {c.lua for _, classes, _ in tables for c in classes}
        if sorted(order) != sorted(own) or len(set(order)) != len(order):
            missing = sorted(own - set(order))
            extra = sorted(set(order) - own)
            raise TableError('%s: the order and the tables disagree (not ordered: %s; no table: %s)'
                             % (args.order, ', '.join(missing) or '-', ', '.join(extra) or '-'))
        done = set()
        for lua in order:
            base = registry[lua].base
            if base and base in own and base not in done:
                raise TableError('%s: %s is registered before its Lua base %s' % (args.order, lua, base))
            done.add(lua)
        for lua in order:
            for row in registry[lua].rows:
                check_row(row, registry)
    except TableError as err:
        print('bindgen: %s' % err, file=sys.stderr)
        return 1

    os.makedirs(args.out, exist_ok=True)
    for name, classes, includes in tables:
        em = Emitter(registry)
        headers = set(includes)
        for cls in classes:
            if cls.header:
                headers.add(cls.header)
            for row in cls.rows:
                for form in row.forms:
                    words = [p.word for p in form.params] + [form.result or '']
                    for word in words:
                        m = re.match(r'^(?:Vector|Map)<(.+)>$', word)
                        other = registry.get(m.group(1) if m else word)
                        if other is not None and other.header:
                            headers.add(other.header)
        em.w('// Generated by scripting/bindings/bindgen.py from %s.bind; do not edit.' % name)
        em.w('#include "scripting/bindings/BindingFrame.h"')
        em.w('#include "%s"' % args.custom_header)
        for h in sorted(headers):
            em.w('#include "%s"' % h)
        em.w()
        em.w('#include <new>')
        em.w('#include <typeinfo>')
        em.w('#include <vector>')
        em.w()
        if any(isinstance(cls, Enum) for cls in classes):
            em.w('#include <type_traits>')
            em.w()
        for cls in classes:
            if isinstance(cls, Enum):
                em.enum_register(cls)
                continue
            for row in cls.rows:
                em.binding(row)
            if cls.new == 'lua' and cls.native:
                em.collector(cls)
            em.register(cls)
        write_if_changed(os.path.join(args.out, name + '.cpp'), '\n'.join(em.lines) + '\n')

    lines = ['// Generated by scripting/bindings/bindgen.py; do not edit.',
             '#include "scripting/bindings/BindingFrame.h"', '']
    for lua in order:
        lines.append('int %s(lua_State* L);' % class_register(module, registry[lua].short))
    lines += ['', 'int %s(lua_State* L)' % module_function, '{',
              '    axlua_open(L);',
              '    axlua_module(L, nullptr, 0);',
              '    axlua_beginmodule(L, nullptr);']
    # Namespace '-': the classes are globals (the game's class modules).
    if args.namespace != '-':
        lines += ['    axlua_module(L, "%s", 0);' % args.namespace,
                  '    axlua_beginmodule(L, "%s");' % args.namespace]
    for lua in order:
        lines.append('    %s(L);' % class_register(module, registry[lua].short))
    if args.namespace != '-':
        lines.append('    axlua_endmodule(L);')
    lines += ['    axlua_endmodule(L);', '    return 1;', '}', '']
    write_if_changed(os.path.join(args.out, module + '_register.cpp'), '\n'.join(lines))

    # The tables' description for the tests.
    lines = ['// Generated by scripting/bindings/bindgen.py; do not edit.',
             '#include "scripting/bindings/BindingManifest.h"', '']
    for h in sorted({e.header for e in [registry[lua] for lua in order] if isinstance(e, Enum)}):
        lines.append('#include "%s"' % h)
    lines += ['', '#include <type_traits>', '', 'namespace', '{']
    enums = [registry[lua] for lua in order if isinstance(registry[lua], Enum)]
    order_classes = [lua for lua in order if not isinstance(registry[lua], Enum)]
    for idx, enum in enumerate(enums):
        lines.append('const char* const enumNames%d[] = {%s};' % (idx, ', '.join(c_string(n) for n in enum.names)))
        lines.append('const double enumValues%d[] = {' % idx)
        for n in enum.names:
            lines.append('    static_cast<double>(static_cast<std::underlying_type_t<%s>>(%s::%s)),'
                         % (enum.native, enum.native, n))
        lines.append('};')
    lines.append('const axbind::EnumInfo enumTables[] = {')
    for idx, enum in enumerate(enums):
        lines.append('    {%s, %s, %s, %d, enumNames%d, enumValues%d},' % (
            c_string(enum.lua), c_string(enum.short), c_string(enum.native), len(enum.names), idx, idx))
    lines.append('    {nullptr, nullptr, nullptr, 0, nullptr, nullptr},')
    lines.append('};')
    for idx, lua in enumerate(order_classes):
        cls = registry[lua]
        lines.append('const axbind::MethodInfo methods%d[] = {' % idx)
        for row in cls.rows:
            forms = ' | '.join('(' + ', '.join(p.word + ('!' if p.nonnull else '') for p in f.params) + ')'
                               for f in row.forms)
            longest = max((len(f.params) for f in row.forms), default=0)
            unbound = unbound_result(row, registry)
            lines.append('    {%s, %s, %s, axbind::Kind::%s, %s, %s, %d, %d, %s, %s},' % (
                c_string(row.lua), c_string(row.function), c_string(row.message),
                {'member': 'Member', 'static': 'Static', 'ctor': 'Constructor'}[row.kind],
                'true' if row.overloaded else 'false', 'true' if 'custom' in row.flags else 'false',
                row.reported_count() if row.forms else -1, longest if row.forms else -1,
                c_string(forms) if row.forms else 'nullptr', c_string(unbound) if unbound else 'nullptr') + (
                '' if 'nosweep' not in row.flags else ' // out of the sweep'))
        lines.append('    {nullptr, nullptr, nullptr, axbind::Kind::Member, false, false, 0, 0, nullptr, nullptr},')
        lines.append('};')
    lines.append('const axbind::ClassInfo classes[] = {')
    for idx, lua in enumerate(order_classes):
        cls = registry[lua]
        sweep = 'false' if any('nosweep' in r.flags for r in cls.rows) else 'true'
        lines.append('    {%s, %s, %s, %s, %s, %s, %d, methods%d, %s},' % (
            c_string(cls.lua), c_string(cls.short), c_string(cls.base), c_string(cls.native or ''),
            c_string(cls.new or ''), 'true' if cls.plain else 'false', len(cls.rows), idx, sweep))
    lines.append('};')
    nosweep = []
    for lua in order:
        for row in registry[lua].rows:
            if 'nosweep' in row.flags:
                nosweep.append(c_string(lua + ':' + row.lua))
    lines.append('const char* const outOfSweep[] = {%s};' % ', '.join(nosweep + ['nullptr']))
    lines += ['} // namespace', '',
              'const axbind::ModuleInfo& axbind_manifest_%s()' % module, '{',
              '    static const axbind::ModuleInfo info{%s, classes, sizeof(classes) / sizeof(classes[0]), outOfSweep,'
              % c_string(args.namespace),
              '                                         enumTables, %d};' % len(enums),
              '    return info;', '}', '']
    write_if_changed(os.path.join(args.out, module + '_manifest.cpp'), '\n'.join(lines))
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv[1:]))
    except TableError as err:
        print('bindgen: %s' % err, file=sys.stderr)
        sys.exit(1)
