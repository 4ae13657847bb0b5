// Zip archives in memory: open, walk the directory, index by prefix and read every entry.
#include "fuzz/FuzzSupport.h"

#include "engine/base/Data.h"
#include "engine/base/ResizableBuffer.h"
#include "engine/base/ZipFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Each run opens its own archive, and input that does not open ends the run early. The return
// values of the reads are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    std::unique_ptr<ax::ZipFile> archive = ax::ZipFile::openFromMemory(data, size);
    if (!archive)
        return 0;
    std::vector<std::string> names;
    // An empty name ends the walk, and the cap of 64 bounds the work when a directory lists very
    // many entries.
    for (std::string name = archive->firstEntryName(); !name.empty() && names.size() < 64;
         name = archive->nextEntryName())
        names.push_back(name);
    for (const std::string& name : names)
    {
        ax::Data bytes;
        ax::ResizableBufferAdapter<ax::Data> buffer(&bytes);
        archive->readEntry(name, &buffer);
    }
    if (!names.empty())
    {
        // The prefix is the first half of the first name, so "assets/a.png" gives "assets"; the
        // same entry is then read again with the index built.
        archive->buildEntryIndex(names.front().substr(0, names.front().size() / 2));
        ax::Data bytes;
        ax::ResizableBufferAdapter<ax::Data> buffer(&bytes);
        archive->readEntry(names.front(), &buffer);
    }
    return 0;
}
