// Text in lower case, so that typed text finds titles whatever their case.
#pragma once

#include <string>

namespace Rondure {

// Every character of `text` in lower case, in UTF-8; text that is not
// UTF-8 is read as Latin-1 first (as Text draws it). Characters beyond
// ASCII are lowered by the C.UTF-8 locale's table, ASCII alone where the
// system lacks that locale.
std::string foldCase(const std::string &text);

}  // namespace Rondure
