#include "game/shell/PlatformAdapter.h"

#include "engine/base/FileUtils.h"
#include "game/shell/LaunchParams.h"
#include "game/shell/Md5.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/StaticList.h"
#include "platform/typedjson/TypedJson.h"

#include <chrono>

PlatformAdapter::PlatformAdapter()
{
    cmdTable.insert_or_assign("is_visitor", ax::Value(false));
}

PlatformAdapter::~PlatformAdapter() = default;

void PlatformAdapter::setClock(Clock clock)
{
    _clock = std::move(clock);
}

int64_t PlatformAdapter::now() const
{
    if (_clock)
        return _clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool PlatformAdapter::InitCommandLine(const std::string& text)
{
    if (text.empty())
        return false;
    const int64_t current = now();
    LaunchParams p;
    if (!LaunchParams::read(text, p))
        return false;

    // The launcher signs the current time on this machine: only a launch of the last few
    // seconds passes, and one dated ahead by more than that is refused too (a replay).
    int64_t clickTime = 0;
    {
        size_t i = 0;
        const std::string& t = p.click_time;
        while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r')))
            ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            negative = t[i++] == '-';
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && clickTime < (int64_t(1) << 40); ++i)
            clickTime = clickTime * 10 + (t[i] - '0');
        if (negative)
            clickTime = -clickTime;
    }
    const int64_t age = current - clickTime;
    if (age <= -10 || age >= 10)
        return false;

    const auto& salt = ShellSettings::current().launchSignatureSalt;
    if (!salt)
        return false;
    Md5 md5;
    md5.fromString(*salt);
    const std::string saltDigest = md5.hexDigest();
    md5.fromString(p.click_time + p.game_id + p.game_root_dir + p.game_type + p.logon_mod_dir +
                   p.engine_mod_dir + saltDigest);
    if (md5.hexDigest() != p.sign)
        return false;

    const bool box = p.launcher_type == "box";
    if (box)
    {
        if (p.game_root_dir.empty() || p.logon_mod_dir.empty() || p.write_enable_dir.empty())
            return false;
        auto* files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(p.game_root_dir);
        files->addSearchPath(p.logon_mod_dir);
        files->addSearchPath(p.logon_mod_dir + "/mod_start");
        std::string writable = p.write_enable_dir;
        if (writable.back() != '/')
            writable.push_back('/');
        files->setWritablePath(writable);
    }

    auto putInt = [this](const char* key, int value) { cmdTable.insert_or_assign(key, ax::Value(value)); };
    auto putText = [this](const char* key, const std::string& value)
    { cmdTable.insert_or_assign(key, ax::Value(value)); };
    putInt("app_channel", p.app_channel);
    putInt("app_id", p.app_id);
    putInt("app_name", p.app_name);
    putInt("app_secret_key", p.app_secret_key);
    putText("box_sdk_url", p.box_sdk_url);
    putText("channel_id", p.channel_id);
    putText("click_time", p.click_time);
    putText("dev_game_id", p.dev_game_id);
    putText("game_id", p.game_id);
    putText("game_root_dir", p.game_root_dir);
    putText("game_type", p.game_type);
    putText("launcher_type", p.launcher_type);
    putText("logon_mod_dir", p.logon_mod_dir);
    putText("engine_mod_dir", p.engine_mod_dir);
    putText("mch_id", p.mch_id);
    putInt("mother_pack", p.mother_pack);
    putInt("open_id", p.open_id);
    putInt("promotion_level", p.promotion_level);
    putInt("promotion_packid", p.promotion_packid);
    putInt("promotion_platform", p.promotion_platform);
    putInt("promotion_userid", p.promotion_userid);
    putInt("release_type", p.release_type);
    putText("sign", p.sign);
    putInt("third_party", p.third_party);
    putInt("uapp_channel", p.uapp_channel);
    putInt("uapp_key", p.uapp_key);
    putText("update_api_url", p.update_api_url);
    putText("pub_api_url", p.pub_api_url);
    putText("version_number", p.version_number);
    putText("sdk_user_id", p.sdk_user_id);
    putText("sdk_channel_name", p.sdk_channel_name);
    putText("token", p.token);
    putText("refresh_token", p.refresh_token);
    putInt("token_expire", p.token_expire);
    putText("write_enable_dir", p.write_enable_dir);
    cmdTable.insert_or_assign("static_list", ax::Value(false));

    apiUrl = p.update_api_url;

    if (box)
    {
        if (!p.tradeid.empty() && !p.areaid.empty())
        {
            putText("tradeid", p.tradeid);
            putText("areaid", p.areaid);
            cmdTable.insert_or_assign("is_visitor", ax::Value(true));
        }
        if (p.update_api_url.empty())
            return LoadStaticList(p.app_config1, p.app_config2);
    }
    return true;
}

ax::Value PlatformAdapter::GetCmdValue(const std::string& key)
{
    const auto found = cmdTable.find(key);
    return found == cmdTable.end() ? ax::Value() : found->second;
}

void PlatformAdapter::SetCmdValue(const std::string& key, const std::string& value)
{
    cmdTable.insert_or_assign(key, ax::Value(value));
}

std::string PlatformAdapter::GetApiUrl(bool refresh)
{
    if (refresh && !apiUrls.empty())
        apiUrl = pickFastestUrl(apiUrls);
    return apiUrl;
}

std::string PlatformAdapter::GetMachineID()
{
    return {};
}

bool PlatformAdapter::InitEnvJson()
{
    if (GetCmdValue("launcher_type").asString() == "box")
        return true;
    auto* files = ax::FileUtils::getInstance();
    if (!files->isFileExist("env.json"))
        return false;
    EnvParams env;
    if (!EnvParams::read(files->getStringFromFile("env.json"), env))
        return false;
    cmdTable.insert_or_assign("launcher_type", ax::Value("app"));
    for (size_t i = 0; i < 24; ++i)
        cmdTable.insert_or_assign(EnvParams::kKeys[i], ax::Value(env.values[i]));
    cmdTable.insert_or_assign("static_list", ax::Value(false));
    apiUrl = env.value("update_api_url");
    if (apiUrl.empty())
        return LoadStaticList(env.value("app_config1"), env.value("app_config2"));
    return true;
}

bool PlatformAdapter::LoadStaticList(const std::string& first, const std::string& second)
{
    std::string body = httpGetText(first);
    if (body.empty())
        body = httpGetText(second);
    if (body.empty())
        return false;
    StaticList list;
    if (!StaticList::read(body, list))
        return false;
    cmdTable.insert_or_assign("static_list", ax::Value(list.staticList));

    ax::ValueVector gameLists;
    for (const auto& entry : list.list)
        gameLists.emplace_back(decodeStaticListEntry(entry));
    apiUrls = list.accountsSvr;
    std::string best = pickFastestUrl(apiUrls);

    auto texts = [](const std::vector<std::string>& from)
    {
        ax::ValueVector values;
        for (const auto& text : from)
            values.emplace_back(text);
        return values;
    };
    cmdTable.insert_or_assign("accountsSvrVec", ax::Value(texts(list.accountsSvr)));
    cmdTable.insert_or_assign("boxSvrVec", ax::Value(texts(list.boxSvr)));
    cmdTable.insert_or_assign("gameListSvrVec", ax::Value(std::move(gameLists)));
    cmdTable.insert_or_assign("official_res_url", ax::Value(list.officialResUrl));
    cmdTable.insert_or_assign("custom_res_url", ax::Value(list.customResUrl));
    apiUrl = std::move(best);
    return true;
}

void PlatformAdapter::GetWmicSerialNumber(std::function<void(const std::string&)>) {}
