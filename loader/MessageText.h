// Error texts as the window shows them. Server texts end with a line feed, and the listing of
// compilation errors separates its lines with a bare carriage return; shown as they come, the
// first leaves an empty line in the log and the second makes a terminal overwrite the cause
// with the lines after it.
#pragma once

#include <string>

// text with every carriage return, alone or before a line feed, turned into a line feed, and
// without line breaks at its end.
std::string MessageText(std::string text);
