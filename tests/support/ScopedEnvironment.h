#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vorn::test
{

// Sets (or, with nullopt, unsets) an environment variable until it goes, then puts back what
// was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : _name(name)
    {
        if (const char* old = std::getenv(name))
            _saved = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (_saved)
            ::setenv(_name.c_str(), _saved->c_str(), 1);
        else
            ::unsetenv(_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string _name;
    std::optional<std::string> _saved;
};

} // namespace vorn::test
