// The rule that names the instance socket: one name for every spelling of a display and a file.
#include <gtest/gtest.h>

#include "core/SocketPlaces.h"

#include <climits>
#include <string>
#include <unistd.h>

#include "ScopedEnvironment.h"
#include "TempDir.h"

using namespace Rondure;
using namespace RondureTest;

namespace {

TEST(SocketPlaces, DisplayNamesOfOneServerAgree) {
    struct Case {
        std::string name;
        int screen;
        std::string canonical;
    } cases[] = {
        {":0", 0, ":0.0"},
        {":0.0", 0, ":0.0"},
        {"unix:0", 0, ":0.0"},
        {"unix/:0.0", 0, ":0.0"},
        {"local/:0", 0, ":0.0"},
        {":007.1", 1, ":7.1"},
        {"host:3", 0, "host:3.0"},
        {"tcp/host:3.0", 0, "host:3.0"},
        // Over TCP, possibly another server (a forwarded one): kept apart.
        {"localhost:10.0", 0, "localhost:10.0"},
        // Not a display name this rule knows: kept as it is.
        {"host::1", 0, "host::1"},
        {"/tmp/.X11-unix/X0", 0, "/tmp/.X11-unix/X0"},
        {"weird/:0", 0, "weird/:0"},
        {":x", 0, ":x"},
        {":1.y", 0, ":1.y"},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonicalDisplayName(c.name, c.screen), c.canonical);
    }
}

TEST(SocketPlaces, FilesResolveOrBecomeAbsolute) {
    TempDir dir;
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
    const std::string real = resolved;
    const std::string rc = dir.write("rc", "");
    ASSERT_EQ(symlink(rc.c_str(), dir.file("link").c_str()), 0);
    char working[PATH_MAX];
    ASSERT_NE(getcwd(working, sizeof working), nullptr);
    struct Case {
        std::string path, canonical;
    } cases[] = {
        {dir.file("link"), real + "/rc"},
        {dir.path() + "/./rc", real + "/rc"},
        {dir.path() + "//missing", dir.path() + "/missing"},
        {"missing/./rc", std::string(working) + "/missing/rc"},
        {"/dev/fd/987654", "/dev/fd/987654"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(canonicalFilePath(c.path), c.canonical);
    }
}

TEST(SocketPlaces, BesideTheFileThenPrivateDirectoriesThenTheOldName) {
    ScopedEnvironment environment;
    const std::string tmp = "/tmp/rondure-" + std::to_string(geteuid());
    environment.set("XDG_RUNTIME_DIR", "/run/user/7");
    SocketPlaces places = socketPlacesFor("/home/u/.rondurerc", ":0", 0);
    ASSERT_EQ(places.bindable.size(), 3u);
    EXPECT_EQ(places.bindable[0].path, "/home/u/.rondurerc-:0.0");
    EXPECT_FALSE(places.bindable[0].privateDirectory);
    EXPECT_EQ(directoryOf(places.bindable[1].path), "/run/user/7/rondure");
    EXPECT_TRUE(places.bindable[1].privateDirectory);
    EXPECT_EQ(directoryOf(places.bindable[2].path), tmp);
    EXPECT_TRUE(places.bindable[2].privateDirectory);
    EXPECT_EQ(places.legacy, "/home/u/.rondurerc-:0");

    // One name in both directories, from the canonical file and display.
    const std::string name = places.bindable[1].path.substr(20);
    EXPECT_EQ(places.bindable[2].path, tmp + "/" + name);
    EXPECT_EQ(socketPlacesFor("/home/u/.rondurerc", "unix:0.0", 0).bindable[1].path,
              places.bindable[1].path);
    EXPECT_NE(socketPlacesFor("/home/u/.rondurerc", ":1", 0).bindable[1].path,
              places.bindable[1].path);
    EXPECT_NE(socketPlacesFor("/home/u/other", ":0", 0).bindable[1].path,
              places.bindable[1].path);

    // The old name, when it is today's, is not tried twice.
    EXPECT_EQ(socketPlacesFor("/home/u/.rondurerc", ":0.0", 0).legacy, "");
    // A path that would not fit the address, and a runtime directory that
    // is not absolute, are left out.
    const std::string deep = "/" + std::string(120, 'd') + "/rc";
    environment.set("XDG_RUNTIME_DIR", "relative");
    places = socketPlacesFor(deep, ":0", 0);
    ASSERT_EQ(places.bindable.size(), 1u);
    EXPECT_EQ(directoryOf(places.bindable[0].path), tmp);
    EXPECT_EQ(places.legacy, deep + "-:0");
}

}  // namespace
