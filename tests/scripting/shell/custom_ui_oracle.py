# Python's re (bytes patterns) over hex-encoded custom-UI elements, one a line: prints, per
# element, the type name and every item match as hex, tab-separated.
import re
import sys

TYPE = re.compile(rb"<([a-zA-Z0-9]+)\|")
ITEM = re.compile(rb"\|([a-zA-Z0-9\s]+)=([^|]+)")

for line in open(sys.argv[1]):
    text = bytes.fromhex(line.strip())
    found = TYPE.search(text)
    fields = [found.group(1).hex() if found else ""]
    pos = 0
    while True:
        item = ITEM.search(text, pos)
        if not item:
            break
        fields.append(item.group(1).hex() + ":" + item.group(2).hex())
        pos = item.end()
    print("\t".join(fields) + "\t.")
