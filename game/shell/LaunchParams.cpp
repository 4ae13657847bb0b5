#include "game/shell/LaunchParams.h"

#include "platform/typedjson/TypedJson.h"

bool LaunchParams::read(std::string_view json, LaunchParams& out)
{
    LaunchParams p;
    ax::typedjson::Schema schema;
    schema.integer("app_channel", &p.app_channel)
        .integer("app_id", &p.app_id)
        .integer("app_name", &p.app_name)
        .integer("app_secret_key", &p.app_secret_key)
        .text("box_sdk_url", &p.box_sdk_url)
        .text("channel_id", &p.channel_id)
        .text("click_time", &p.click_time)
        .text("dev_game_id", &p.dev_game_id)
        .text("game_id", &p.game_id)
        .text("game_root_dir", &p.game_root_dir)
        .text("game_type", &p.game_type)
        .text("logon_mod_dir", &p.logon_mod_dir)
        .text("engine_mod_dir", &p.engine_mod_dir)
        .text("mch_id", &p.mch_id)
        .integer("mother_pack", &p.mother_pack)
        .integer("open_id", &p.open_id)
        .integer("promotion_level", &p.promotion_level)
        .integer("promotion_packid", &p.promotion_packid)
        .integer("promotion_platform", &p.promotion_platform)
        .integer("promotion_userid", &p.promotion_userid)
        .integer("release_type", &p.release_type)
        .integer("third_party", &p.third_party)
        .integer("uapp_channel", &p.uapp_channel)
        .integer("uapp_key", &p.uapp_key)
        .text("update_api_url", &p.update_api_url)
        .text("pub_api_url", &p.pub_api_url)
        .text("version_number", &p.version_number)
        .text("write_enable_dir", &p.write_enable_dir)
        .text("launcher_type", &p.launcher_type)
        .text("sdk_user_id", &p.sdk_user_id)
        .text("sdk_channel_name", &p.sdk_channel_name)
        .text("token", &p.token)
        .text("refresh_token", &p.refresh_token)
        .integer("token_expire", &p.token_expire)
        .text("tradeid", &p.tradeid)
        .text("areaid", &p.areaid)
        .text("sign", &p.sign)
        .text("app_config1", &p.app_config1)
        .text("app_config2", &p.app_config2);
    if (!ax::typedjson::read(json, schema))
        return false;
    out = std::move(p);
    return true;
}

const std::string& EnvParams::value(std::string_view key) const
{
    static const std::string empty;
    for (size_t i = 0; i < 24; ++i)
        if (key == kKeys[i])
            return values[i];
    return empty;
}

bool EnvParams::read(std::string_view json, EnvParams& out)
{
    EnvParams p;
    ax::typedjson::Schema schema;
    for (size_t i = 0; i < 24; ++i)
        schema.text(kKeys[i], &p.values[i]);
    if (!ax::typedjson::read(json, schema))
        return false;
    out = std::move(p);
    return true;
}
