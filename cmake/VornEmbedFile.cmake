# Writes a file's bytes as one byte array into an include file.
# Called with -DINPUT=<file> -DOUTPUT=<include file> -DNAME=<array name>.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp" "// Generated at build time; not edited by hand.\nconst unsigned char ${NAME}[] = {${bytes}};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
