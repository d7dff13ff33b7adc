// Directives for triggers, ignored modifiers and in-menu bindings, the digit keys among them.
#include "config/Directives.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <iterator>

namespace Rondure {

namespace {

// X numbers buttons 1 to 255; any other number can never be pressed.
void checkButtonNumber(int number, const std::string &written, Settings &settings,
                       const Settings::LoadState &state) {
    // The number is only noted here. The function returns either way, and the callers go on to
    // store the binding with the number as written.
    if (number < 1 || number > 255)
        settings.noteProblem(state.line,
                             "button number " + wordInMessage(written) + " is outside 1 to 255");
}

// The conditions from `from` on: each a word and its values.
std::vector<TriggerCondition> readConditions(const Settings::Arguments &arguments, size_t from,
                                             Settings &settings, const Settings::LoadState &state) {
    using Kind = TriggerCondition::Kind;
    // `values` is how many words must follow the condition word. It decides both the length check
    // and how far the reading loop moves on, so it has to match the number of arguments read for
    // that kind below.
    static const struct {
        const char *word;
        Kind kind;
        size_t values;
    } words[] = {
        {"focused", Kind::Focused, 1},   {"focused-title", Kind::FocusedTitle, 1},
        {"pointer", Kind::Pointer, 1},   {"pointer-title", Kind::PointerTitle, 1},
        {"monitor", Kind::Monitor, 1},   {"desktop", Kind::Desktop, 1},
        {"area", Kind::Area, 4},
    };
    std::vector<TriggerCondition> conditions;
    // The header has no step because conditions differ in length; the last statement of the body
    // advances `i`. For "focused xterm area 0 0 800 600" it moves on by 2 and then by 5.
    for (size_t i = from; i < arguments.size();) {
        const std::string &word = arguments[i];
        const auto *known = std::find_if(std::begin(words), std::end(words),
                                         [&](const auto &w) { return word == w.word; });
        if (known == std::end(words))
            settings.throwError(("unknown condition " + wordInMessage(word)).c_str(), state.line);
        // Words left after the condition word: "area 0 0 800" leaves 3, fewer than the 4 needed,
        // and stops the load. The reads of arguments[i + 1] to arguments[i + 4] below depend on
        // this check.
        if (arguments.size() - i - 1 < known->values)
            settings.throwError(
                ("insufficient arguments to condition " + wordInMessage(word)).c_str(),
                state.line);
        TriggerCondition c;
        c.kind = known->kind;
        const std::string &value = arguments[i + 1];
        c.text = value;
        if (c.kind == Kind::Desktop) {
            c.number = readInteger(value);
        } else if (c.kind == Kind::Monitor) {
            // A number is an index, any other word a RandR name.
            const bool index = !value.empty() && value.size() < 10 &&
                               value.find_first_not_of("0123456789") == std::string::npos;
            // At most nine digits get this far, so std::stol cannot overflow. "1" gives 1; "DP-1",
            // or a run of ten digits, gives -1 and is left to `text`, which holds the word in both
            // cases.
            c.number = index ? std::stol(value) : -1;
        } else if (c.kind == Kind::Area) {
            c.x = readInteger(value);
            c.y = readInteger(arguments[i + 2]);
            c.width = readInteger(arguments[i + 3]);
            c.height = readInteger(arguments[i + 4]);
        }
        conditions.push_back(c);
        i += 1 + known->values;
    }
    return conditions;
}

}  // namespace

// Splits the line at "if", reads the conditions behind it, and then lets holdTriggerDirective try
// the front part before it is read as [menu NAME] TYPE [MODIFIER] VALUE. Key triggers and button
// triggers go to separate lists. Modifier names and menu names are stored unchecked, because the
// keyboard and the later menu blocks are not known yet; Settings::resolveModifiers and
// Settings::finishReading look at them afterwards.
void triggerDirective(Settings &settings, const Settings::Arguments &whole,
                      Settings::LoadState &state) {
    // The conditions begin at the first "if" after the word that follows
    // the type: a menu, a modifier or a key may be named "if" as well.
    const size_t typeAt = whole.size() > 3 && whole[1] == "menu" ? 3 : 1;
    // The full size stands for "no conditions". In "trigger menu apps key Mod1 Tab if focused
    // xterm" the type is word 3, the search starts at word 5 and `split` becomes 6, so the words
    // up to "Tab" form the trigger.
    size_t split = whole.size();
    for (size_t i = typeAt + 2; i < whole.size(); ++i)
        if (whole[i] == "if") {
            split = i;
            break;
        }
    std::vector<TriggerCondition> conditions;
    if (split < whole.size()) {
        // An "if" as the last word has no condition behind it, and is an error rather than an
        // empty list.
        if (split + 1 == whole.size())
            settings.throwError("insufficient arguments to trigger directive", state.line);
        conditions = readConditions(whole, split + 1, settings, state);
    }
    const Settings::Arguments arguments(whole.begin(), whole.begin() + long(split));
    // On true the line has been dealt with and its trigger is the last one in buttonTriggers, so
    // the conditions read above are attached there. That list must not be empty at this point.
    if (holdTriggerDirective(settings, arguments, state)) {
        settings.buttonTriggers.back().conditions = conditions;
        return;
    }
    const char *const countMessage = "insufficient arguments to trigger directive";
    // The directive word is not counted. The shortest form, "button 1", has 2 words and the
    // longest, "menu apps key Mod1 Tab", has 5.
    const size_t count = arguments.size() - 1;
    if (count < 2 || count > 5)
        settings.throwError(countMessage, state.line);

    Trigger trigger;
    trigger.line = state.line;
    // The trigger as the user wrote it, joined by single spaces, without the directive word and
    // the conditions.
    for (size_t i = 1; i < arguments.size(); ++i)
        trigger.written += (i > 1 ? " " : "") + arguments[i];
    size_t type = 1;
    if (arguments[1] == "menu") {
        // With "menu" in front, the menu's name, a type and a value are all required. This keeps
        // arguments[type + 1] within range when `type` is 3.
        if (count < 4)
            settings.throwError(countMessage, state.line);
        trigger.menuName = arguments[2];
        type = 3;
    }
    std::string value;
    // Two words after the type are a modifier and a value, one word is the value alone. "key Mod1
    // Tab" leaves 4 - 1 - 1 = 2, "button 3" leaves 1. Without a modifier,
    // Settings::resolveModifiers later gives the trigger AnyModifier.
    if (arguments.size() - type - 1 >= 2) {
        // Resolved against the keyboard once the whole file is read.
        trigger.modifierNamed = true;
        trigger.modifierName = arguments[type + 1];
        trigger.modifierMask = 0;
        value = arguments[type + 2];
    } else {
        value = arguments[type + 1];
    }

    const std::string &kind = arguments[type];
    if (kind == "key") {
        trigger.code = XStringToKeysym(value.c_str());
        // An unknown key does not stop the load: the trigger is still stored, with NoSymbol as its
        // code.
        if (trigger.code == NoSymbol)
            settings.noteProblem(state.line, "unknown key name " + wordInMessage(value));
        trigger.conditions = conditions;
        settings.keyTriggers.push_back(trigger);
    } else if (kind == "button" || kind == "button-up" || kind == "button-down") {
        const int number = readInteger(value);
        checkButtonNumber(number, value, settings, state);
        trigger.code = static_cast<unsigned long>(number);
        // "button" means the same as "button-up": both act on the release, and only "button-down"
        // acts on the press.
        trigger.eventMask = kind == "button-down" ? ButtonPressMask : ButtonReleaseMask;
        trigger.conditions = conditions;
        settings.buttonTriggers.push_back(trigger);
    } else {
        settings.throwError("unknown trigger type", state.line);
    }
}

void ignoreMaskDirective(Settings &settings, const Settings::Arguments &arguments,
                         Settings::LoadState &state) {
    if (arguments.size() < 2)
        settings.throwError("insufficient arguments to ignore-mask directive", state.line);
    // The two lists run in parallel. Settings::resolveModifiers takes the line for a word by its
    // index, and multiplyTriggers finds the word for a mask in the same way, so always append to
    // both.
    settings.ignoredModifiers.push_back(arguments[1]);
    settings.ignoredModifierLines.push_back(state.line);
}

void buttonDirective(Settings &settings, const Settings::Arguments &arguments,
                     Settings::LoadState &state) {
    if (arguments.size() != 3)
        settings.throwError("insufficient arguments to button directive", state.line);
    ButtonAction binding;
    const int number = readInteger(arguments[1]);
    // Zero stops the load here, whereas a negative number or one above 255 is only noted by the
    // check that follows.
    if (number == 0)
        settings.throwError("invalid button number", state.line);
    checkButtonNumber(number, arguments[1], settings, state);
    binding.button = static_cast<unsigned int>(number);
    binding.action = settings.actionFromName(arguments[2]);
    if (binding.action == NoAction)
        settings.throwError("invalid button action", state.line);
    settings.buttonActions.push_back(binding);
}

void keyDirective(Settings &settings, const Settings::Arguments &arguments,
                  Settings::LoadState &state) {
    if (arguments.size() != 3)
        settings.throwError("insufficient arguments to key directive", state.line);
    KeyAction binding;
    binding.keySym = XStringToKeysym(arguments[1].c_str());
    binding.action = settings.actionFromName(arguments[2]);
    // One message covers both failures, so it also appears when the key is fine but the action's
    // name is unknown.
    if (binding.keySym == NoSymbol || binding.action == NoAction)
        settings.throwError("missing or unknown KeySym", state.line);
    // One handler reads both directives: "key-up" binds the release, any other directive word the
    // press.
    binding.eventType = arguments[0] == "key-up" ? KeyRelease : KeyPress;
    settings.keyActions.push_back(binding);
}

void keyNumbersDirective(Settings &settings, const Settings::Arguments &arguments,
                         Settings::LoadState &state) {
    need(count(arguments) == 1, "insufficient arguments to key-numbers directive", settings,
         state);
    const Action action = settings.actionFromName(arguments[1]);
    need(action != NoAction, "invalid key-numbers action", settings, state);
    // A single value, so a later line replaces an earlier one, unlike the "button" and "key"
    // bindings, which add up.
    settings.keyNumbers = action;
}

// A grab in X matches the exact modifier state, so a trigger on Mod1 would miss its key while a
// lock modifier is on. Each trigger is therefore repeated for the combinations of ignored
// modifiers. The triggers' own masks must be resolved first, and ignoredMasks[m] must belong to
// settings.ignoredModifiers[m]. With masks 2 and 16 ignored, a trigger with mask 8 becomes 8 and
// 10, then 8, 10, 24 and 26.
void multiplyTriggers(Settings &settings, const std::vector<unsigned int> &ignoredMasks) {
    const std::vector<std::string> &words = settings.ignoredModifiers;
    auto joined = [](const std::string &before, const std::string &word) {
        return before.empty() ? word : before + "+" + word;
    };
    std::vector<unsigned int> applied;
    for (size_t m = 0; m < ignoredMasks.size(); ++m) {
        const unsigned int mask = ignoredMasks[m];
        // A word that names no modifier, or a modifier already ignored, would
        // only copy triggers as they are, and each such line doubled the list.
        if (mask == 0 || std::find(applied.begin(), applied.end(), mask) != applied.end())
            continue;
        applied.push_back(mask);
        const std::string word = m < words.size() ? words[m] : std::string();
        for (std::vector<Trigger> *list : {&settings.keyTriggers, &settings.buttonTriggers}) {
            // Copies made for earlier masks are walked too, so every
            // combination of ignored modifiers ends up in the list.
            const size_t existing = list->size();
            for (size_t i = 0; i < existing; ++i) {
                const Trigger &trigger = (*list)[i];
                // AnyModifier already matches each state, and a trigger that contains the mask
                // itself would only be copied unchanged.
                if (trigger.modifierMask == AnyModifier || (trigger.modifierMask & mask))
                    continue;
                // The copy is finished before push_back, which may move the list's storage and
                // leave the reference `trigger` dangling. Do not use `trigger` after the push.
                Trigger copy = trigger;
                copy.modifierMask |= mask;
                if (!word.empty())
                    copy.ignoredWords = joined(copy.ignoredWords, word);
                list->push_back(copy);
            }
        }
    }
    // The same combinations for the triggers without a modifier, kept with
    // the trigger instead of as copies: they are grabbed only when the
    // any-modifier grab is refused.
    std::vector<ModifierCombination> combinations(1);
    // Starts from one combination without any modifier and extends those found so far by each
    // mask. Masks 2 and 16 give 0, 2, 16 and 18. A mask of 0 skips the inner loop, and a repeated
    // mask yields only combinations that are already known.
    for (size_t m = 0; m < ignoredMasks.size(); ++m) {
        const unsigned int mask = ignoredMasks[m];
        const size_t existing = combinations.size();
        for (size_t i = 0; i < existing && mask; ++i) {
            const unsigned int combined = combinations[i].mask | mask;
            bool known = false;
            for (const ModifierCombination &c : combinations)
                known = known || c.mask == combined;
            if (!known)
                combinations.push_back(
                    {combined, joined(combinations[i].words, m < words.size() ? words[m] : "")});
        }
    }
    // Only triggers with AnyModifier receive the list; the others have been expanded into copies
    // above.
    for (std::vector<Trigger> *list : {&settings.keyTriggers, &settings.buttonTriggers})
        for (Trigger &trigger : *list)
            if (trigger.modifierMask == AnyModifier)
                trigger.combinations = combinations;
}

}  // namespace Rondure
