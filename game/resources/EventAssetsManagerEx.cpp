/*
 * Carries one report of a hot-update manager as a custom event, and derives from the manager's
 * address the event name that tells its listeners from those of other managers.
 */
#include "game/resources/EventAssetsManagerEx.h"

#include <fmt/format.h>

namespace ax::extension
{

EventAssetsManagerEx::EventAssetsManagerEx(std::string_view eventName, AssetsManagerEx* manager,
                                           const EventCode& code, float percent, float percentByFile,
                                           std::string_view assetId, std::string_view message, int curleCode,
                                           int curlmCode)
    : EventCustom(eventName), _code(code), _manager(manager), _message(message), _assetId(assetId),
      _curleCode(curleCode), _curlmCode(curlmCode), _percent(percent), _percentByFile(percentByFile)
{
}

EventAssetsManagerEx::~EventAssetsManagerEx() = default;

std::string assetsManagerEventName(const AssetsManagerEx* manager)
{
    // The pointer is only formatted, never dereferenced, so a null manager also yields a name.
    return fmt::format("__cc_assets_manager_{}", fmt::ptr(manager));
}

} // namespace ax::extension
