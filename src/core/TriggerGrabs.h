// The passive grabs on the root window that turn the configured triggers
// into menu openings, and which trigger an event fires.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Rondure {

class Settings;
struct Trigger;

class TriggerGrabs {
public:
    // Takes one message, without a line end.
    using Report = std::function<void(const std::string &message)>;

    // Refused grabs are told to `report`, or on standard error without one.
    TriggerGrabs(Display *display, const Settings &settings, Report report = nullptr);
    TriggerGrabs(const TriggerGrabs &) = delete;
    TriggerGrabs &operator=(const TriggerGrabs &) = delete;

    // Grabs every trigger that can fire, button triggers first, and waits
    // for the server's answer to each grab: one round trip for all of them,
    // and a second one only when a split is new. A trigger without a
    // modifier is grabbed with any modifier; when the server refuses that,
    // its combinations (Trigger::combinations) are grabbed one by one and
    // those granted are kept. Each combination that stays refused is
    // reported, once until it has been granted again.
    void grab();
    // Releases exactly what grab took, by the key codes of that moment.
    void ungrab();
    // Releases only the button grabs, and takes them again as grab does
    // (a click is passed on between the two).
    void ungrabButtons() { ungrab(false, true); }
    void grabButtons() { take(true, nullptr); }
    // After a keyboard mapping change: the key grabs follow the new codes,
    // and are checked and reported as grab does.
    void regrabKeys();
    // The trigger that a key press or button event on the root fires: the
    // one whose modifiers are held exactly, else the first that fits
    // (Trigger::firesWith); null when none does.
    const Trigger *match(const XEvent &event) const;

    // How a refused combination is named: "cannot grab trigger WRITTEN in
    // line N", with " with WORDS" after WRITTEN for ignored modifiers.
    static std::string combinationName(const Trigger &trigger, const std::string &words);
    // Why the server refused a grab, for the X error code it answered.
    static std::string refusalReason(int errorCode);

private:
    struct Grab {
        bool key;
        unsigned int code;  // key code or button
        unsigned int modifiers;
    };
    static constexpr size_t npos = size_t(-1);
    struct Attempt {
        const Trigger *trigger;
        Grab grab;
        const std::string *words;  // the ignored modifiers it adds, for the message
        size_t splits;             // the any-modifier attempt it stands in for, or npos
    };
    void grabKeys(const std::vector<KeyCode> &keys);
    void ungrab(bool keys, bool buttons);
    std::vector<KeyCode> lookUpKeys() const;
    // Grabs the buttons (when `buttons`) and the keys at `keys` (when given).
    void take(bool buttons, const std::vector<KeyCode> *keys);
    // Sends every attempt as a checked request and returns the error code
    // the server answered to each, 0 where it granted the grab.
    std::vector<int> request(const std::vector<Attempt> &attempts) const;
    // Reports a refusal unless the same combination was refused last time.
    void note(const std::string &name, int errorCode);

    Display *display;
    Window root;
    const Settings &settings;
    Report report;
    std::vector<Grab> taken;
    // The key code of each key trigger when the keys were last grabbed.
    std::vector<KeyCode> keysGrabbed;
    // By combination name: whether its last grab was refused.
    std::map<std::string, bool> refused;
    // The bare combination names of the triggers whose any-modifier grab
    // was refused last time. Names, not pointers: they outlive a reload.
    std::set<std::string> splitBefore;
};

}  // namespace Rondure
