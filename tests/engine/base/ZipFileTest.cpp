/*
 * Checks reading zip archives held in memory: walking the entries in directory order, and reading
 * an entry by name through an index. A Python script builds the archives, and fixture hands out
 * the resulting files by name. Most cases open an archive, then compare walk and read with
 * Python's listing or with known contents. The inflate ceiling is a static setting shared by all
 * archives, so it is put back after each test. The script needs the zip command line tool as well
 * as Python.
 */
#include "engine/base/ZipFile.h"

#include "engine/base/ResizableBuffer.h"
#include "engine/base/ZipUtils.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptFixtureSuite.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Archives made by the zip command line tool and by Python's zipfile. For each archive
// Python also writes its own listing (<archive>.names) to check the walk against.
const char* const kZipFileFixtureScript = R"PY(
import os, random, struct, subprocess, warnings, zipfile, zlib

warnings.simplefilter('ignore')

def save(name, data):
    with open(name, 'wb') as f:
        f.write(data)

def listing(archive):
    with zipfile.ZipFile(archive) as z:
        save(archive + '.names', ''.join(n + '\n' for n in z.namelist()).encode())

long_path = '/'.join(['d' * 100, 'e' * 100, 'f' * 100 + '.txt'])
tree = {
    'a.txt': b'alpha\n' * 100,
    'sub/dir/b.txt': b'bravo in a sub-folder\n',
    long_path: b'a name over 260 bytes',
}
for name, data in tree.items():
    os.makedirs(os.path.dirname('tree/' + name) or 'tree', exist_ok=True)
    save('tree/' + name, data)
    save('expect-' + str(len(name)), data)
subprocess.check_call(['zip', '-q', '-r', '-D', '../deflated.zip', '.'], cwd='tree')
subprocess.check_call(['zip', '-q', '-r', '-D', '-0', '../stored.zip', '.'], cwd='tree')
listing('deflated.zip')
listing('stored.zip')

rng = random.Random(3)
with zipfile.ZipFile('mixed.zip', 'w') as z:
    z.writestr(zipfile.ZipInfo('stored.bin'), rng.randbytes(5000), compress_type=zipfile.ZIP_STORED)
    z.writestr('deflated.txt', b'deflate me ' * 500, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('n' * 300, b'three hundred', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('empty', b'', compress_type=zipfile.ZIP_STORED)
listing('mixed.zip')

with zipfile.ZipFile('dup.zip', 'w') as z:
    z.writestr('same.txt', b'first')
    z.writestr('other.txt', b'other')
    z.writestr('same.txt', b'second')
listing('dup.zip')

with zipfile.ZipFile('prefix.zip', 'w') as z:
    for name in ['lua/main.lua', 'lua', 'res/lua/x', 'lu', 'lua/sub/y.lua']:
        z.writestr(name, name.encode())

def forge_size(archive, out, claimed):
    b = bytearray(open(archive, 'rb').read())
    struct.pack_into('<I', b, 22, claimed)
    c = b.index(b'PK\x01\x02')
    struct.pack_into('<I', b, c + 24, claimed)
    save(out, bytes(b))

with zipfile.ZipFile('small-stored.zip', 'w') as z:
    z.writestr('s', b'hello', compress_type=zipfile.ZIP_STORED)
forge_size('small-stored.zip', 'forged-stored.zip', 0xF0000000)
with zipfile.ZipFile('small-deflated.zip', 'w') as z:
    z.writestr('d', bytes(1000), compress_type=zipfile.ZIP_DEFLATED)
forge_size('small-deflated.zip', 'forged-deflated.zip', 50000000)

with zipfile.ZipFile('crc.zip', 'w') as z:
    z.writestr('c.txt', b'HELLOCRC-CHECK', compress_type=zipfile.ZIP_STORED)
b = open('crc.zip', 'rb').read()
i = b.index(b'HELLOCRC')
save('crc-bad.zip', b[:i] + b'J' + b[i + 1:])

with zipfile.ZipFile('zeros.zip', 'w') as z:
    z.writestr('zeros', bytes(2 << 20), compress_type=zipfile.ZIP_DEFLATED)
)PY";

// A buffer over a string, as the readers of whole entries use one.
class ZipFileStringBuffer : public ax::ResizableBuffer
{
public:
    // Resizing may move the characters, so a pointer taken from buffer before this call must not
    // be used after it.
    void resize(size_t size) override { text.resize(size); }
    // The cast lets a reader fill the string through a const method. Writing is valid for size()
    // bytes, so the string has to be resized first.
    void* buffer() const override { return const_cast<char*>(text.data()); }
    size_t size() const override { return text.size(); }

    std::string text;
};

// The class passes itself to its base as the template argument, which lets the base reach the
// static script and name below.
class ZipFileTest : public vorn::test::ScriptFixtureSuite<ZipFileTest>
{
public:
    static const char* fixtureScript() { return kZipFileFixtureScript; }
    static const char* fixtureName() { return "zip-file"; }

protected:
    // This runs even when an ASSERT leaves a test early, so a lowered ceiling cannot leak into the
    // next test.
    void TearDown() override { ax::ZipUtils::setInflateCeiling(ax::ZipUtils::kDefaultInflateCeiling); }
    // Python's listing has one name per line in directory order, duplicates included, so it can be
    // compared directly with the result of walk.
    static std::vector<std::string> names(const std::string& archive)
    {
        return vorn::test::splitLines(fixture(archive + ".names"));
    }
    // An empty name marks the end of the walk. The position is kept in the archive object, so a
    // walk moves its current entry.
    static std::vector<std::string> walk(ax::ZipFile& zip)
    {
        std::vector<std::string> list;
        for (std::string name = zip.firstEntryName(); !name.empty(); name = zip.nextEntryName())
            list.push_back(name);
        return list;
    }
    // The buffer starts with a marker text, which lets callers tell a read that never touched it
    // from one that emptied or filled it. The result flag is optional.
    static std::string read(ax::ZipFile& zip, const std::string& name, bool* ok = nullptr)
    {
        ZipFileStringBuffer buffer;
        buffer.text = "left over";
        const bool done = zip.readEntry(name, &buffer);
        if (ok != nullptr)
            *ok = done;
        return buffer.text;
    }
};

TEST_F(ZipFileTest, ListsAndReadsEveryEntryByItsFullName)
{
    // Both archives hold the same three files, one compressed and one not, so the same
    // expectations serve for both.
    for (const char* archive : {"deflated.zip", "stored.zip"})
    {
        SCOPED_TRACE(archive);
        const std::string bytes = fixture(archive);
        // The byte string is declared before the archive and so outlives it, which matters if the
        // archive reads from that memory. Keep this order in the other tests too.
        auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
        ASSERT_NE(zip, nullptr);
        const std::vector<std::string> listed = walk(*zip);
        EXPECT_EQ(listed, names(archive));
        // The zip option -D leaves out folder entries, so only the three files are listed.
        ASSERT_EQ(listed.size(), 3u);
        bool sawLong = false;
        for (const std::string& name : listed)
        {
            SCOPED_TRACE(name);
            sawLong = sawLong || name.size() > 260;
            bool ok = false;
            // The script names each expected file after the length of the entry name. The lengths
            // are 5, 13 and 306, all different, so the length alone finds the right file.
            EXPECT_EQ(read(*zip, name, &ok), fixture("expect-" + std::to_string(name.size())));
            EXPECT_TRUE(ok);
        }
        EXPECT_TRUE(sawLong);
    }
}

TEST_F(ZipFileTest, ReadsStoredDeflatedLongAndEmptyEntries)
{
    const std::string bytes = fixture("mixed.zip");
    auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(walk(*zip), names("mixed.zip"));

    bool ok = false;
    EXPECT_EQ(read(*zip, "stored.bin", &ok).size(), 5000u);
    EXPECT_TRUE(ok);
    std::string expected;
    for (int i = 0; i < 500; ++i)
        expected += "deflate me ";
    EXPECT_EQ(read(*zip, "deflated.txt", &ok), expected);
    EXPECT_TRUE(ok);
    EXPECT_EQ(read(*zip, std::string(300, 'n'), &ok), "three hundred");
    EXPECT_TRUE(ok);
    // An empty entry is a success with no bytes: the marker text must be gone, and only the flag
    // tells this from a failure.
    EXPECT_EQ(read(*zip, "empty", &ok), "");
    EXPECT_TRUE(ok);

    // A name cut to the old 255-byte buffer is not an entry.
    EXPECT_EQ(read(*zip, std::string(255, 'n'), &ok), "left over");
    EXPECT_FALSE(ok);
    std::string current;
    // Restarts the walk, which the call to walk above had run to its end. The entry with the long
    // name is the third.
    zip->firstEntryName();
    zip->nextEntryName();
    EXPECT_EQ(zip->nextEntryName(), std::string(300, 'n'));
    EXPECT_EQ(zip->currentEntryName(current), 0);
    EXPECT_EQ(current, std::string(300, 'n'));
}

TEST_F(ZipFileTest, MissingNamesAndBadArchivesFail)
{
    const std::string bytes = fixture("mixed.zip");
    auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(zip, nullptr);
    bool ok = true;
    EXPECT_EQ(read(*zip, "no/such/entry", &ok), "left over");
    EXPECT_FALSE(ok);
    read(*zip, "", &ok);
    EXPECT_FALSE(ok);
    // The entry exists, so the missing buffer is the reason for the failure.
    EXPECT_FALSE(zip->readEntry("stored.bin", nullptr));

    // Starts with the signature of a local file header but has no directory behind it, so a check
    // of the first four bytes would not be enough.
    const std::string garbage = "PK\x03\x04 this is not really a zip archive";
    EXPECT_EQ(ax::ZipFile::openFromMemory(garbage.data(), garbage.size()), nullptr);
    EXPECT_EQ(ax::ZipFile::openFromMemory(nullptr, 100), nullptr);
    EXPECT_EQ(ax::ZipFile::openFromMemory(bytes.data(), 0), nullptr);
    // Cut before its directory, the archive does not open.
    EXPECT_EQ(ax::ZipFile::openFromMemory(bytes.data(), bytes.size() / 2), nullptr);
}

TEST_F(ZipFileTest, DuplicateNamesKeepTheLaterEntry)
{
    const std::string bytes = fixture("dup.zip");
    auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(zip, nullptr);
    // The walk reports both entries of the same name, while a read by name can reach only one of
    // them.
    EXPECT_EQ(walk(*zip), (std::vector<std::string>{"same.txt", "other.txt", "same.txt"}));
    EXPECT_EQ(read(*zip, "same.txt"), "second");
    EXPECT_EQ(read(*zip, "other.txt"), "other");
}

TEST_F(ZipFileTest, PrefixLimitsTheIndex)
{
    const std::string bytes = fixture("prefix.zip");
    auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(zip, nullptr);
    // A newly opened archive can read names from the whole directory, before an index is asked
    // for.
    EXPECT_EQ(read(*zip, "res/lua/x"), "res/lua/x");

    // Building an index replaces the earlier one: res/lua/x could be read a moment ago and now
    // cannot. The prefix has to match from the start of the name, slash included, which rules out
    // lua and lu as well.
    ASSERT_TRUE(zip->buildEntryIndex("lua/"));
    struct
    {
        const char* name;
        bool indexed;
    } cases[] = {
        {"lua/main.lua", true}, {"lua/sub/y.lua", true}, {"lua", false}, {"lu", false}, {"res/lua/x", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const std::string text = read(*zip, c.name, &ok);
        EXPECT_EQ(ok, c.indexed);
        if (c.indexed)
        {
            // The script stores each entry's own name as its contents, so a mix-up between entries
            // would show here.
            EXPECT_EQ(text, c.name);
        }
    }
    // The walk still sees the whole directory.
    EXPECT_EQ(walk(*zip).size(), 5u);

    // An empty prefix matches every name, so the names shut out above can be read again.
    ASSERT_TRUE(zip->buildEntryIndex(""));
    EXPECT_EQ(read(*zip, "lua"), "lua");
}

TEST_F(ZipFileTest, ForgedSizesAndBadChecksumsFail)
{
    const char* const oom = "ZipUtils: Out of memory while decompressing map data!\n";
    // The script writes the false size into both the local header and the directory, so the two
    // agree and only the data contradicts them: s holds 5 bytes and claims 0xF0000000, d holds
    // 1000 and claims 50000000. In the third archive one letter of stored data is changed with its
    // size intact, which leaves the checksum to catch it.
    struct
    {
        const char* archive;
        const char* entry;
        const char* message; // null: fails without a line
    } cases[] = {
        {"forged-stored.zip", "s", oom},
        {"forged-deflated.zip", "d", oom},
        {"crc-bad.zip", "c.txt", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.archive);
        const std::string bytes = fixture(c.archive);
        auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
        ASSERT_NE(zip, nullptr);
        vorn::test::LogCapture cap;
        bool ok = true;
        const std::string text = read(*zip, c.entry, &ok);
        EXPECT_FALSE(ok);
        if (c.message != nullptr)
        {
            // Exactly one line is expected, and this must stop the test otherwise, since the next
            // check reads the first line.
            ASSERT_EQ(cap.lines().size(), 1u);
            EXPECT_EQ(cap.lines()[0].text, c.message);
        }
        else
        {
            // After a checksum failure neither the marker text nor the damaged data may remain in
            // the buffer.
            EXPECT_TRUE(text.empty());
        }
    }

    // The untouched archives read fine.
    for (const char* archive : {"small-stored.zip", "small-deflated.zip", "crc.zip"})
    {
        const std::string bytes = fixture(archive);
        auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
        ASSERT_NE(zip, nullptr);
        bool ok = false;
        // Each of these archives has a single entry, so the first name is the one to read.
        read(*zip, zip->firstEntryName(), &ok);
        EXPECT_TRUE(ok) << archive;
    }
}

TEST_F(ZipFileTest, CeilingBoundsEntries)
{
    const std::string bytes = fixture("zeros.zip");
    auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(zip, nullptr);
    // The entry inflates to 2 MiB, twice this ceiling. It is set after the archive is opened, so
    // it has to be applied at the time of the read.
    ax::ZipUtils::setInflateCeiling(1 << 20);
    vorn::test::LogCapture cap;
    bool ok = true;
    read(*zip, "zeros", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cap.contains("ZipUtils: Out of memory while decompressing map data!\n"));

    ax::ZipUtils::setInflateCeiling(ax::ZipUtils::kDefaultInflateCeiling);
    // The same archive object is used again, so the failed read must not have left it unusable.
    EXPECT_EQ(read(*zip, "zeros", &ok), std::string(2 << 20, '\0'));
    EXPECT_TRUE(ok);
}

TEST_F(ZipFileTest, SeveralThreadsReadOneArchive)
{
    const std::string bytes = fixture("mixed.zip");
    auto zip = ax::ZipFile::openFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(zip, nullptr);
    // The expected texts are read before the threads start and are not changed afterwards, so the
    // threads can compare with them without a lock.
    const std::string stored = read(*zip, "stored.bin");
    const std::string deflated = read(*zip, "deflated.txt");
    // Each thread counts in its own slot, so the counters need no lock either.
    int failures[4] = {0, 0, 0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // The thread number is captured by copy because the loop goes on changing it.
                // Adding it to the round number makes neighbouring threads begin with different
                // entries and then alternate, so stored and deflated reads overlap.
                for (int i = 0; i < 50; ++i)
                {
                    const bool odd = (i + t) % 2 == 1;
                    ZipFileStringBuffer buffer;
                    if (!zip->readEntry(odd ? "stored.bin" : "deflated.txt", &buffer) ||
                        buffer.text != (odd ? stored : deflated))
                        ++failures[t];
                }
            });
    // The counters may be read only after all threads have finished, and destroying a thread that
    // was not joined would end the program.
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace
