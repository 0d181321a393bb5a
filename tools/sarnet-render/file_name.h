#pragma once
// File names as the tool prints them: in single quotes, with anything a terminal would act on
// written out as an escape, so a name cannot move the cursor, change colours or split a line.
#include <string>

namespace tools::render {

// 'bass.wav'; 'a\nb.wav' for a newline, '\x1b[31m.wav' for an escape code, '\'' and '\\' for
// a quote and a backslash. Valid UTF-8 stays as it is, apart from the C1 control characters;
// bytes that are not UTF-8 are written as \xHH.
std::string quote_name(const std::string& name);

}  // namespace tools::render
