#pragma once

// A script function kept by native callbacks. Every copy of a callback shares one handle;
// the last copy to go releases the function, so a replaced callback leaves nothing
// registered behind. Handler 0 (no function was given) calls nothing.

namespace gamebind
{

class GameScriptHandler
{
public:
    explicit GameScriptHandler(int handler) : _handler(handler) {}
    ~GameScriptHandler();
    GameScriptHandler(const GameScriptHandler&) = delete;
    GameScriptHandler& operator=(const GameScriptHandler&) = delete;

    int id() const { return _handler; }

private:
    int _handler;
};

} // namespace gamebind
