#pragma once

#include "tests/support/BuildTreeCache.h"
#include "tests/support/Command.h"

#include <ctime>
#include <filesystem>
#include <string>

namespace vorn::test
{

// A self-signed certificate and its RSA key from the openssl CLI, copied to `certPath` and
// `keyPath`. `options` are the extra `openssl req` options (-subj, -addext). A pair is made
// once a day per build tree and options (key generation is the slow part) and is valid for
// two days, so a cached pair never expires while in use. False with `error` set on failure.
inline bool selfSignedCertificate(const std::string& options, const std::string& certPath,
                                  const std::string& keyPath, std::string& error)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    const std::string dir = buildTreeCache(
        "self-signed", std::string(day) + "\n" + options,
        [&options](const std::string& into, std::string& why)
        {
            const CommandResult made =
                runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 " + options + " -keyout " +
                           shellQuote(into + "key.pem") + " -out " + shellQuote(into + "cert.pem") + " 2>&1");
            why = made.output;
            return made.status == 0;
        },
        error);
    if (dir.empty())
        return false;
    std::error_code ec;
    std::filesystem::copy_file(dir + "cert.pem", certPath, std::filesystem::copy_options::overwrite_existing,
                               ec);
    if (!ec)
        std::filesystem::copy_file(dir + "key.pem", keyPath,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        error = "copying the certificate: " + ec.message();
    return !ec;
}

} // namespace vorn::test
