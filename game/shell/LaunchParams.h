#pragma once

#include <string>
#include <string_view>

// The signed launch-parameter object that a launcher passes as the whole command line.
struct LaunchParams
{
    int app_channel = 0;
    int app_id = 0;
    int app_name = 0;
    int app_secret_key = 0;
    std::string box_sdk_url;
    std::string channel_id;
    std::string click_time;
    std::string dev_game_id;
    std::string game_id;
    std::string game_root_dir;
    std::string game_type;
    std::string logon_mod_dir;
    std::string engine_mod_dir;
    std::string mch_id;
    int mother_pack = 0;
    int open_id = 0;
    int promotion_level = 0;
    int promotion_packid = 0;
    int promotion_platform = 0;
    int promotion_userid = 0;
    int release_type = 0;
    int third_party = 0;
    int uapp_channel = 0;
    int uapp_key = 0;
    std::string update_api_url;
    std::string pub_api_url;
    std::string version_number;
    std::string write_enable_dir;
    std::string launcher_type;
    std::string sdk_user_id;
    std::string sdk_channel_name;
    std::string token;
    std::string refresh_token;
    int token_expire = 0;
    std::string tradeid;
    std::string areaid;
    std::string sign;
    std::string app_config1;
    std::string app_config2;

    // Reads the object by the typed JSON rules; false for an invalid one.
    static bool read(std::string_view json, LaunchParams& out);
};

// The document of the resource file "env.json": 24 texts, copied to the launch-parameter
// table in the order of kKeys.
struct EnvParams
{
    static constexpr const char* kKeys[24] = {
        "app_channel",      "version_number",     "uapp_key",     "uapp_channel", "app_name",
        "mother_pack",      "promotion_platform", "release_type", "appsecretkey", "game_id",
        "promotion_level",  "dev_game_id",        "third_party",  "game_type",    "promotion_packid",
        "promotion_userid", "channel_id",         "mch_id",       "open_id",      "app_id",
        "pub_api_url",      "update_api_url",     "app_config1",  "app_config2"};

    std::string values[24];

    const std::string& value(std::string_view key) const;
    static bool read(std::string_view json, EnvParams& out);
};
