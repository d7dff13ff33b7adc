// Grabbing trigger keys and buttons, and matching events to triggers.
#include "core/TriggerGrabs.h"

#include "config/Settings.h"
#include "core/TriggerChoice.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace Rondure {

namespace {

// The server reads key code 0 as any key and button 0 (also 256, which wraps)
// as any button, and a mask of 0 never fits an event: grabbing such a trigger
// would only take input away from every other program.
bool grabbable(unsigned int modifierMask, unsigned long code) {
    return modifierMask != 0 && code != 0 && code <= 255;
}

// A trigger read without its modifiers resolved still has the bare key.
const std::vector<ModifierCombination> &combinationsOf(const Trigger &trigger) {
    static const std::vector<ModifierCombination> bare(1);
    return trigger.combinations.empty() ? bare : trigger.combinations;
}

void printToStandardError(const std::string &message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

TriggerGrabs::TriggerGrabs(Display *display_, const Settings &settings_, Report report_)
    : display(display_), root(DefaultRootWindow(display_)), settings(settings_),
      report(report_ ? std::move(report_) : Report(printToStandardError)) {}

std::string TriggerGrabs::refusalName(const Trigger &trigger, const std::string &which) {
    std::string name = "cannot grab trigger " + trigger.written;
    if (!which.empty())
        name += " " + which;
    return name + " in line " + std::to_string(trigger.line);
}

std::string TriggerGrabs::triggerKey(const Trigger &trigger) {
    return std::to_string(trigger.line) + " " + trigger.written;
}

std::string TriggerGrabs::refusalReason(int errorCode) {
    if (errorCode == BadAccess)
        return "another program holds it";
    return "the server refused it (error " + std::to_string(errorCode) + ")";
}

void TriggerGrabs::grab() {
    // Looked up before any grab goes out: a fresh mapping costs a round trip.
    std::vector<KeyCode> keys = lookUpKeys();
    take(true, &keys);
}

void TriggerGrabs::ungrab() { ungrab(true, true); }

void TriggerGrabs::ungrab(bool keys, bool buttons) {
    std::vector<Grab> kept;
    for (const Grab &g : taken) {
        if (g.key ? !keys : !buttons)
            kept.push_back(g);
        else if (g.key)
            XUngrabKey(display, int(g.code), g.modifiers, root);
        else
            XUngrabButton(display, g.code, g.modifiers, root);
    }
    taken.swap(kept);
    if (keys)
        keysGrabbed.clear();
}

void TriggerGrabs::regrabKeys() {
    std::vector<KeyCode> keys = lookUpKeys();
    // A change that moved none of the trigger keys leaves their grabs as they
    // are: released and taken again, a press in between would go elsewhere.
    // Refused ones are tried again all the same.
    const bool anyRefused = std::any_of(refused.begin(), refused.end(),
                                        [](const auto &entry) { return !entry.second.empty(); });
    if (keys == keysGrabbed && splitBefore.empty() && !anyRefused)
        return;
    // Ungrab and grab go out together, so few keys can slip past.
    ungrab(true, false);
    grabKeys(keys);
}

std::vector<KeyCode> TriggerGrabs::lookUpKeys() const {
    std::vector<KeyCode> keys;
    for (const Trigger &t : settings.keyTriggers)
        keys.push_back(XKeysymToKeycode(display, t.code));
    return keys;
}

void TriggerGrabs::grabKeys(const std::vector<KeyCode> &keys) { take(false, &keys); }

void TriggerGrabs::take(bool buttons, const std::vector<KeyCode> *keys) {
    std::vector<Attempt> batch;
    auto add = [&](const Trigger &t, bool key, unsigned int code) {
        if (t.modifierMask == AnyModifier && t.holdTime >= 0) {
            // A held button keeps the pointer until its release: with any
            // modifier it would take the window manager's Alt and Super
            // drags. Only the button alone and with the ignored modifiers.
            for (const ModifierCombination &c : combinationsOf(t))
                batch.push_back({&t, {key, code, c.mask}, &c.words, npos});
            return;
        }
        const size_t whole = batch.size();
        batch.push_back({&t, {key, code, t.modifierMask}, &t.ignoredWords, npos});
        // Refused last time, most likely refused again: its combinations go
        // along at once, which saves the second round trip.
        if (t.modifierMask == AnyModifier && splitBefore.count(triggerKey(t)))
            for (const ModifierCombination &c : combinationsOf(t))
                batch.push_back({&t, {key, code, c.mask}, &c.words, whole});
    };
    // Triggers of one binding, told apart by their conditions, share a grab.
    struct Binding {
        bool key;
        unsigned int code, modifiers;
        long eventMask;
        bool held;
        bool operator<(const Binding &o) const {
            return std::tie(key, code, modifiers, eventMask, held) <
                   std::tie(o.key, o.code, o.modifiers, o.eventMask, o.held);
        }
    };
    std::set<Binding> bindings;
    auto first = [&](const Trigger &t, bool key, unsigned int code) {
        return bindings.insert({key, code, t.modifierMask, t.eventMask, t.holdTime >= 0}).second;
    };
    if (buttons)
        for (const Trigger &t : settings.buttonTriggers)
            if (grabbable(t.modifierMask, t.code) && first(t, false, unsigned(t.code)))
                add(t, false, unsigned(t.code));
    if (keys) {
        keysGrabbed = *keys;
        for (size_t i = 0; i < keys->size() && i < settings.keyTriggers.size(); ++i) {
            const Trigger &t = settings.keyTriggers[i];
            if (grabbable(t.modifierMask, (*keys)[i]) && first(t, true, (*keys)[i]))
                add(t, true, (*keys)[i]);
        }
    }

    // What each combination that counts got, for the reports.
    std::vector<Outcome> outcomes;
    std::vector<Attempt> late;
    std::vector<int> answers = request(batch);
    for (size_t i = 0; i < batch.size(); ++i) {
        const Attempt &a = batch[i];
        if (a.splits != npos) {
            // Granted beside a granted any-modifier grab, it covers nothing
            // more but is released with the rest.
            if (answers[i] == 0)
                taken.push_back(a.grab);
            if (answers[a.splits] != 0)
                outcomes.push_back({a.trigger, a.words, answers[i]});
            continue;
        }
        const bool any = a.grab.modifiers == AnyModifier;
        if (answers[i] == 0) {
            taken.push_back(a.grab);
            if (any)
                splitBefore.erase(triggerKey(*a.trigger));
            outcomes.push_back({a.trigger, a.words, 0});
        } else if (any) {
            // One combination held elsewhere refuses the whole grab.
            const bool alongside = i + 1 < batch.size() && batch[i + 1].splits == i;
            if (!alongside)
                for (const ModifierCombination &c : combinationsOf(*a.trigger))
                    late.push_back({a.trigger, {a.grab.key, a.grab.code, c.mask}, &c.words, npos});
            splitBefore.insert(triggerKey(*a.trigger));
        } else {
            outcomes.push_back({a.trigger, a.words, answers[i]});
        }
    }
    answers = request(late);
    for (size_t i = 0; i < late.size(); ++i) {
        if (answers[i] == 0)
            taken.push_back(late[i].grab);
        outcomes.push_back({late[i].trigger, late[i].words, answers[i]});
    }
    tell(outcomes);
}

std::vector<int> TriggerGrabs::request(const std::vector<Attempt> &attempts) const {
    // Checked requests keep their errors away from the error handler. Xlib
    // hands over the connection with its own requests sent first, so the
    // grabs keep their place after earlier ungrabs.
    xcb_connection_t *connection = XGetXCBConnection(display);
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(attempts.size());
    for (const Attempt &a : attempts) {
        const uint16_t modifiers = uint16_t(a.grab.modifiers);
        if (a.grab.key)
            cookies.push_back(xcb_grab_key_checked(connection, 1, root, modifiers,
                                                   xcb_keycode_t(a.grab.code),
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        else
            cookies.push_back(xcb_grab_button_checked(
                connection, 1, root, uint16_t(a.trigger->eventMask), XCB_GRAB_MODE_ASYNC,
                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, uint8_t(a.grab.code), modifiers));
    }
    // The first check waits for one reply that comes after every grab; the
    // others are answered by then.
    std::vector<int> answers;
    answers.reserve(attempts.size());
    for (const xcb_void_cookie_t &cookie : cookies) {
        xcb_generic_error_t *error = xcb_request_check(connection, cookie);
        answers.push_back(error ? error->error_code : 0);
        free(error);
    }
    return answers;
}

void TriggerGrabs::tell(const std::vector<Outcome> &outcomes) {
    // One line per trigger line, however many combinations it grabs.
    struct Line {
        const Trigger *trigger = nullptr;
        size_t tried = 0;
        int error = 0;  // the first refusal's
        bool alone = false;
        std::vector<std::string> with;
        std::set<std::string> refused;
    };
    std::vector<std::string> order;
    std::map<std::string, Line> lines;
    for (const Outcome &o : outcomes) {
        const std::string key = triggerKey(*o.trigger);
        auto found = lines.find(key);
        if (found == lines.end()) {
            order.push_back(key);
            found = lines.emplace(key, Line()).first;
            found->second.trigger = o.trigger;
        }
        Line &line = found->second;
        ++line.tried;
        if (o.error == 0 || !line.refused.insert(*o.words).second)
            continue;
        if (!line.error)
            line.error = o.error;
        if (o.words->empty())
            line.alone = true;
        else
            line.with.push_back(*o.words);
    }
    // In the order of the file, whichever round trip answered.
    std::stable_sort(order.begin(), order.end(), [&](const std::string &a, const std::string &b) {
        return lines[a].trigger->line < lines[b].trigger->line;
    });
    for (const std::string &key : order) {
        Line &line = lines[key];
        std::set<std::string> &before = refused[key];
        const bool news = std::any_of(line.refused.begin(), line.refused.end(),
                                      [&](const std::string &words) { return !before.count(words); });
        if (news) {
            // Named only when some were granted: refused whole, the trigger is the news.
            std::string which;
            if (line.refused.size() < line.tried) {
                if (line.alone)
                    which = "alone";
                if (!line.with.empty()) {
                    which += which.empty() ? "with " : " and with ";
                    for (size_t i = 0; i < line.with.size(); ++i)
                        which += (i ? ", " : "") + line.with[i];
                }
            }
            report(refusalName(*line.trigger, which) + ": " + refusalReason(line.error));
        }
        before.swap(line.refused);
    }
}

const Trigger *TriggerGrabs::match(const XEvent &event) const {
    std::vector<const Trigger *> fired = candidates(event);
    return fired.empty() ? nullptr : fired.front();
}

std::vector<const Trigger *> TriggerGrabs::candidates(const XEvent &event) const {
    auto collect = [](const std::vector<Trigger> &list, unsigned int state, auto candidate) {
        // Bindings by their modifiers, in the order they first come.
        std::vector<std::vector<const Trigger *>> bindings;
        for (const Trigger &t : list) {
            if (!candidate(t) || !t.firesWith(state))
                continue;
            auto same = std::find_if(bindings.begin(), bindings.end(), [&](const auto &b) {
                return b.front()->modifierMask == t.modifierMask;
            });
            if (same == bindings.end())
                bindings.push_back({&t});
            else
                same->push_back(&t);
        }
        std::stable_partition(bindings.begin(), bindings.end(),
                              [&](const auto &b) { return b.front()->heldExactly(state); });
        std::vector<const Trigger *> ordered;
        for (std::vector<const Trigger *> &binding : bindings) {
            conditionalFirst(binding);
            ordered.insert(ordered.end(), binding.begin(), binding.end());
        }
        return ordered;
    };
    if (event.type == KeyPress) {
        if (event.xkey.window != root)
            return {};
        return collect(settings.keyTriggers, event.xkey.state, [&](const Trigger &t) {
            return XKeysymToKeycode(display, t.code) == event.xkey.keycode;
        });
    }
    if (event.type == ButtonPress || event.type == ButtonRelease) {
        if (event.xbutton.window != root)
            return {};
        long wanted = event.type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        return collect(settings.buttonTriggers, event.xbutton.state, [&](const Trigger &t) {
            return t.code == event.xbutton.button && t.eventMask == wanted;
        });
    }
    return {};
}

}  // namespace Rondure
