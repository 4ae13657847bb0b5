#pragma once

#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "game/shell/ShellSettings.h"
#include "tests/engine/base/OpensslCommand.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::test
{

// A fresh writable folder for the file layer, a synchronous file log in it and, once per
// suite, an RSA key pair made by the openssl tool as the resource key pair.
class UtilExFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        keys = new TempDir();
        ASSERT_TRUE(runOpenssl("genrsa -traditional -out " + shellQuote(keys->file("key.pem")) + " 2048"));
        privatePem = new std::string(TempDir::read(keys->file("key.pem")));
    }
    static void TearDownTestSuite()
    {
        delete privatePem;
        privatePem = nullptr;
        delete keys;
        keys = nullptr;
    }

    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        files = ax::FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        files->setWritablePath(dir.path());
        files->setDefaultResourceRootPath(dir.path());
        files->setResourcePrivateKey(*privatePem);
        logger = new ax::FileLogger("zumo", {}, 10 << 20);
        logger->setLevelMask(15);
        logger->setSynchronous(true);
        savedSettings = ShellSettings::current();
    }
    void TearDown() override
    {
        ax::FileLogger::destroyGlobal();
        ShellSettings::install(savedSettings);
        ax::FileUtils::destroyInstance();
    }

    // The file log's text so far; closes the log, so call it once, at the end.
    std::string logText()
    {
        const std::string path = ax::FileLogger::getInstance()
                                     ? ax::FileLogger::getInstance()->getCurrentFilePath()
                                     : dir.file("zumo.log");
        ax::FileLogger::destroyGlobal();
        return TempDir::read(path);
    }

    static CommandResult run(const std::string& command) { return runCommand(command); }

    TempDir dir;
    ax::FileUtils* files = nullptr;
    ax::FileLogger* logger = nullptr;
    ShellSettings savedSettings;
    static inline TempDir* keys = nullptr;
    static inline std::string* privatePem = nullptr;
};

} // namespace vorn::test
