// Modifier mappings built from key names.
#include "Keyboard.h"

#include <algorithm>
#include <map>

namespace RondureTest {

// Turns lists of key names into the flat table of key codes that a ModifierMapping holds. Codes
// are handed out in order of first appearance, and the watched keys are then looked up among them.
Rondure::ModifierMapping keyboardOf(const ModifierLayout &layout) {
    std::map<std::string, KeyCode> codes;
    auto codeOf = [&](const std::string &name) {
        auto known = codes.find(name);
        if (known != codes.end())
            return known->second;
        // The first name gets 8, the lowest X key code, the second 9. A name seen again keeps its
        // code.
        KeyCode code = KeyCode(8 + codes.size());
        codes.emplace(name, code);
        return code;
    };
    Rondure::ModifierMapping mapping;
    size_t perModifier = 1;
    for (const auto &keys : layout)
        perModifier = std::max(perModifier, keys.size());
    mapping.keysPerModifier = int(perModifier);
    // Eight rows of equal width, where 0 marks an empty place. In usualKeyboard() a row has 3
    // places, so Control_R, at index 2 and position 1, lands in element 7.
    mapping.modifierCodes.assign(8 * perModifier, 0);
    for (size_t index = 0; index < layout.size() && index < 8; ++index)
        for (size_t position = 0; position < layout[index].size(); ++position)
            mapping.modifierCodes[index * perModifier + position] = codeOf(layout[index][position]);
    for (int i = 0; i < Rondure::ModMask::watchedKeyCount; ++i) {
        auto known = codes.find(Rondure::ModMask::watchedKeys[i]);
        // One entry per watched key, in the order of watchedKeys, with 0 for an absent one.
        mapping.watchedCodes.push_back(known == codes.end() ? 0 : known->second);
    }
    return mapping;
}

Rondure::ModifierMapping usualKeyboard() {
    return keyboardOf({{"Shift_L", "Shift_R"},
                       {"Caps_Lock"},
                       {"Control_L", "Control_R"},
                       {"Alt_L", "Alt_R", "Meta_L"},
                       {"Num_Lock"},
                       {},
                       {"Super_L", "Super_R", "Hyper_L"},
                       {"ISO_Level3_Shift", "Mode_switch"}});
}

}  // namespace RondureTest
