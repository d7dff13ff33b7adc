// Environment variables set for the life of an object, then put back.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace RondureTest {

// Changes environment variables through set() and unset(), which first note the old value, and
// restores them all in the destructor. It cannot be copied, since a copy would restore the same
// variables a second time.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (const auto &item : saved) {
            if (item.second)
                setenv(item.first.c_str(), item.second->c_str(), 1);
            else
                unsetenv(item.first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const std::string &name, const std::string &value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string &name) {
        remember(name);
        unsetenv(name.c_str());
    }

private:
    void remember(const std::string &name) {
        // Only the value from before the first change counts. After two calls of set() the second
        // would otherwise save the first one's value.
        if (saved.count(name))
            return;
        const char *value = getenv(name.c_str());
        // nullopt records a variable that did not exist, as distinct from an empty one.
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved;
};

}  // namespace RondureTest
