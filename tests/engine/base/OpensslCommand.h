#pragma once

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vorn::test
{

// Key material and ciphertexts come from the openssl command line, never from our own code.
inline ::testing::AssertionResult runOpenssl(const std::string& arguments)
{
    const CommandResult openssl = runCommand("openssl " + arguments + " 2>&1");
    if (openssl.status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "openssl " << arguments << " exited with " << openssl.status << ":\n"
           << openssl.output;
}

inline std::string fromHex(std::string_view hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

inline std::string toHex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes)
    {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// What "openssl enc -<cipher> -K <key> -iv <iv> [options]" makes of the plain bytes; the
// files go to a "work" folder inside dir.
inline std::string opensslEncrypt(const TempDir& dir, const std::string& cipher, const std::string& keyHex,
                                  const std::string& ivHex, const std::string& plain,
                                  const std::string& options = {})
{
    const std::string in = dir.write("work/plain.bin", plain);
    const std::string out = dir.file("work/cipher.bin");
    EXPECT_TRUE(runOpenssl("enc -" + cipher + " -K " + keyHex + " -iv " + ivHex + options + " -in " +
                           shellQuote(in) + " -out " + shellQuote(out)));
    return TempDir::read(out);
}

} // namespace vorn::test
