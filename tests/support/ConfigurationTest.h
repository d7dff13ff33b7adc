// Configuration files that a test writes and reads as the daemon does, without a server.
#pragma once

#include <gtest/gtest.h>

#include "config/Settings.h"

#include "TempDir.h"
#include "ThrownMessage.h"

#include <string>

namespace RondureTest {

class ConfigurationTest : public ::testing::Test {
protected:
    // Writes `content` as the configuration file and reads it: the message
    // the reading throws, "" when it reads.
    std::string load(const std::string &content) {
        settings.configurationFile = dir.write("rondurerc", content);
        return thrownMessage([&] { settings.read(); });
    }

    TempDir dir;
    Rondure::Settings settings;
};

}  // namespace RondureTest
