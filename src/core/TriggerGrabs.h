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
    // those granted are kept. A button-hold trigger without a modifier is
    // grabbed with its combinations only, never with any modifier. A
    // trigger with refused combinations is reported in one line, again only
    // once one of them has been granted in between.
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
    // The triggers that a key press or button event on the root fires, in
    // the order they are tried: by binding (key or button and modifiers),
    // the one whose modifiers are held exactly first, then the others that
    // fit (Trigger::firesWith) in file order; within a binding its
    // conditional triggers in file order, then those without conditions.
    std::vector<const Trigger *> candidates(const XEvent &event) const;
    // The first of them, null when none fires.
    const Trigger *match(const XEvent &event) const;

    // How a refusal is named: "cannot grab trigger WRITTEN in line N", with
    // " WHICH" after WRITTEN when only some combinations were refused
    // ("alone", "with Num_Lock, Num_Lock+Lock", or both joined by " and ").
    static std::string refusalName(const Trigger &trigger, const std::string &which);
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
    struct Outcome {
        const Trigger *trigger;
        const std::string *words;  // the combination's ignored modifiers
        int error;                 // 0: granted
    };
    // Reports each trigger line with a refusal that is news.
    void tell(const std::vector<Outcome> &outcomes);
    // One trigger line, its copies for ignored modifiers included.
    static std::string triggerKey(const Trigger &trigger);

    Display *display;
    Window root;
    const Settings &settings;
    Report report;
    std::vector<Grab> taken;
    // The key code of each key trigger when the keys were last grabbed.
    std::vector<KeyCode> keysGrabbed;
    // By trigger line: the ignored-modifier words of the combinations whose
    // last grab was refused.
    std::map<std::string, std::set<std::string>> refused;
    // The trigger lines whose any-modifier grab was refused last time.
    // Names, not pointers: they outlive a reload.
    std::set<std::string> splitBefore;
};

}  // namespace Rondure
