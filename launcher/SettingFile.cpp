/*
 * Reads and rewrites single text elements of an XML settings file and looks up values of an
 * uninstall entry in the registry. The exported setters and getters pick an element name and pass
 * their own name on for the log; settingFileWrite and settingFileRead do the work. Both go through
 * settingFileLoad, the one gate for size, nesting depth and well-formedness. A write loads,
 * changes the tree in memory, prints it and replaces the file last, so a failure in an earlier
 * step leaves the stored file as it was. Nothing is cached between calls.
 */
#include "launcher/SettingFile.h"

#include "launcher/LauncherPaths.h"
#include "launcher/LauncherText.h"
#include "launcher/Logger.h"
#include "platform/registry/RegistryKey.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/replacefile/ReplaceFile.h"
#include "platform/xmldepth/XmlDepth.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace launcher
{

namespace
{

constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Both values are read into 260 UTF-16 units, the terminator included.
constexpr size_t kRegistryValueBytes = 520;
// The limit itself is allowed: 65536 bytes pass, 65537 are refused.
constexpr size_t kSettingFileMaxBytes = 64 * 1024;
// TinyXML parses nested elements by recursion: deeper files are refused before it sees them.
constexpr int kSettingFileMaxDepth = 64;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A macro, so that __FILE__ and __LINE__ expand at the place that logs and not in one shared
// helper.
#define SETTING_FILE_LOG(function, text) Logger::log(0, __FILE__, __LINE__, function, text)

// Reads and parses the file; false with one log line naming `function` and the path.
bool settingFileLoad(const char* function, const std::string& path, TiXmlDocument& document, bool& bom)
{
    // The data folder is the user's: a FIFO or a device under the file's name is no file.
    std::string why;
    std::FILE* file = vorn::platform::openRegularFileStream(path, &why);
    if (!file)
    {
        // This lstat only picks the wording of the log line. It does not follow links, so a link
        // to a missing target counts as present and gets the second text.
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0)
            SETTING_FILE_LOG(function, "can't open \"" + path + "\": " + why);
        else
            SETTING_FILE_LOG(function, "\"" + path + "\" can't be read: " + why);
        return false;
    }
    // The one spare byte tells a file at the limit from a longer one without asking for its size
    // first: a read that fills all 65537 bytes means too long.
    std::string text(kSettingFileMaxBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    // A short read may be a plain end of file or an error, and only the stream knows which, so it
    // is asked before fclose ends it.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || text.size() > kSettingFileMaxBytes)
    {
        SETTING_FILE_LOG(function, "\"" + path + "\" can't be read or is over " +
                                       std::to_string(kSettingFileMaxBytes) + " bytes");
        return false;
    }
    // Has to stand before Parse, whose recursion is what the limit guards. Depth 64 still passes,
    // 65 does not.
    if (vorn::platform::xmlElementDepth(text) > kSettingFileMaxDepth)
    {
        SETTING_FILE_LOG(function, "\"" + path + "\" nests elements deeper than " +
                                       std::to_string(kSettingFileMaxDepth));
        return false;
    }
    // Noted for settingFileWrite, which puts the mark back by hand. A text shorter than three
    // bytes simply compares unequal.
    bom = text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    // Added after the size, depth and mark tests, so the padding counts in none of them.
    text.append(vorn::platform::kXmlParsePadding, '\0');
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error())
    {
        SETTING_FILE_LOG(function, "\"" + path + "\" is not well-formed: " + document.ErrorDesc() + " (row " +
                                       std::to_string(document.ErrorRow()) + ")");
        return false;
    }
    return true;
}

bool settingFileWrite(const char* function, const char* element, std::string_view value,
                      const std::string& path)
{
    TiXmlDocument document;
    TiXmlElement* root = nullptr;
    bool bom = false;
    // A link that leads nowhere readable (a loop) is no missing file to start afresh over.
    struct stat info;
    // Only ENOENT starts a new document. Any other lstat error goes on to the load, so a file that
    // may exist is not taken for a missing one.
    if (path.empty() || (::lstat(path.c_str(), &info) != 0 && errno == ENOENT))
    {
        if (path.empty())
        {
            SETTING_FILE_LOG(function, "no settings path");
            return false;
        }
        // The document owns the linked node and frees it; `root` is borrowed and good only while
        // `document` lives.
        root = document.LinkEndChild(new TiXmlElement("settings"))->ToElement();
    }
    else
    {
        if (!settingFileLoad(function, path, document, bom))
            return false;
        root = document.RootElement();
        // A document of nothing but comments or a declaration parses without error and still has
        // no root.
        if (!root)
        {
            SETTING_FILE_LOG(function, "\"" + path + "\" has no root element");
            return false;
        }
    }
    // Searches the root's direct children only and takes the first match. A later duplicate keeps
    // its text, and settingFileRead picks the same first one.
    TiXmlElement* target = root->FirstChildElement(element);
    // Clear removes the element's children and keeps its attributes. Without it the new text would
    // be added behind the old one.
    if (target)
        target->Clear();
    else
        target = root->LinkEndChild(new TiXmlElement(element))->ToElement();
    // The value ends at its first zero character; without one, find gives npos and substr keeps
    // the whole text. An empty value leaves an element without text, which settingFileRead reports
    // as found.
    target->LinkEndChild(new TiXmlText(std::string(value.substr(0, value.find('\0')))));

    TiXmlPrinter printer;
    document.Accept(&printer);
    // The whole file is printed anew from the tree, so its layout becomes the printer's. A newly
    // made document gets no mark, since `bom` is still false.
    const std::string text = (bom ? std::string(kUtf8Bom) : std::string()) + printer.CStr();
    // Zero means saved; any other result is an error number that strerror can word.
    if (const int error = vorn::platform::replaceFileContent(path, text))
    {
        SETTING_FILE_LOG(function, "can't save \"" + path + "\": " + std::strerror(error));
        return false;
    }
    return true;
}

// `value` is assigned only when there is text to give, so a caller can preset a default: an empty
// "loginsource" element returns true and keeps that default.
bool settingFileRead(const char* function, const char* element, const std::string& path, std::string& value)
{
    TiXmlDocument document;
    bool bom = false;
    if (!settingFileLoad(function, path, document, bom))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root)
    {
        SETTING_FILE_LOG(function, "\"" + path + "\" has no root element");
        return false;
    }
    const TiXmlElement* found = root->FirstChildElement(element);
    if (!found)
    {
        SETTING_FILE_LOG(function, "no \"" + std::string(element) + "\" in \"" + path + "\"");
        return false;
    }
    // Only the first child counts. Text that follows a comment or a nested element is not picked
    // up.
    const TiXmlNode* child = found->FirstChild();
    if (child && child->ToText() && child->Value()[0] != '\0')
        value = child->Value();
    return true;
}

// One value of the uninstall entry, or empty with one log line.
std::string settingFileUninstallValue(const char* function, std::string_view entryName,
                                      std::string_view valueName)
{
    using vorn::platform::RegistryStatus;
    const std::string keyPath = std::string(kUninstallKey) + std::string(entryName);
    const auto key = vorn::platform::RegistryKey::open(keyPath);
    if (!key)
    {
        SETTING_FILE_LOG(function, "RegOpenKeyExW \"" + keyPath + "\" failed");
        return {};
    }
    std::string text;
    const RegistryStatus status = key->queryString(valueName, kRegistryValueBytes, text);
    if (status == RegistryStatus::Success)
        return text;
    // Any status besides the three named ones ends in the last wording.
    const char* reason = status == RegistryStatus::NotFound   ? "no such value"
                         : status == RegistryStatus::MoreData ? "longer than 520 bytes"
                         : status == RegistryStatus::NotText  ? "not text"
                                                              : "the registry file can't be read";
    SETTING_FILE_LOG(function, "RegQueryValueExW \"" + std::string(valueName) + "\" of \"" + keyPath +
                                   "\" failed: " + reason);
    return {};
}

} // namespace

std::string GetSettingPath()
{
    std::string problem;
    const std::string folder = LauncherDataFolder(problem);
    if (folder.empty())
    {
        SETTING_FILE_LOG("GetSettingPath", problem);
        return {};
    }
    return folder + "/setting.xml";
}

// The element name has to match the one in GetPlatformWindowId, or a stored value would not be
// found again; the login source pair depends on the same match.
bool SetPlatformWindowId(std::string_view value, const std::string& settingPath)
{
    return settingFileWrite("SetPlatformWindowId", "dwwindowid", value, settingPath);
}

bool SetLoginSource(std::string_view value, const std::string& settingPath)
{
    return settingFileWrite("SetLoginSource", "loginsource", value, settingPath);
}

bool GetPlatformWindowId(const std::string& settingPath, std::string& value)
{
    return settingFileRead("GetPlatformWindowId", "dwwindowid", settingPath, value);
}

bool GetLoginSource(const std::string& settingPath, std::string& value)
{
    return settingFileRead("GetLoginSource", "loginsource", settingPath, value);
}

std::string GetInstallDir(std::string_view entryName)
{
    std::string folder = settingFileUninstallValue("GetInstallDir", entryName, "DisplayIcon");
    // Turning the separators first lets one rfind serve both kinds: "C:\Game\App.exe" becomes
    // "C:/Game/App.exe" and then "C:/Game/". A failed lookup is empty, has no slash and comes back
    // empty.
    ReplaceAll(folder, "\\", "/");
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(0, slash + 1);
}

std::string GetBagFileParam(std::string_view entryName)
{
    return settingFileUninstallValue("GetBagFileParam", entryName, "FileParam");
}

} // namespace launcher
