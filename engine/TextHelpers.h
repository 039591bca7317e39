#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

// The part after the last "/" or "\" (the whole text when there is none).
std::string fileNameOf(const std::string &path);
// The part up to and with the last "/" or "\" (empty when there is none): the folder a
// file's neighbours are named in.
std::string folderOf(const std::string &path);
// A path's parts between its separators, "/" and "\\" alike, empty ones included
// ("a\\b//c" gives "a", "b", "", "c").
std::vector<std::string> pathParts(const std::string &path);

// Decimal text as a default-formatted stream writes it (floats: six significant digits).
template <class T, class = std::enable_if_t<std::is_arithmetic<T>::value>> std::string toString(T number)
{
    std::ostringstream out;
    out << number;
    return out.str();
}

// Lower-case hexadecimal, no prefix, no padding.
std::string toHexString(unsigned long long number);

// The leading decimal integer of the text (leading blanks skipped, the rest ignored); 0 when none.
int toInt(const std::string &text);

// A name taken from a file as a message may quote it: control characters (a line break
// would start a forged line) written as \n, \r, \t or \xNN, the rest as it is.
std::string printableName(const std::string &name);
// The text with its ASCII letters in lower or upper case, as the game's names compare
// (every other byte, UTF-8 and Windows-1250 alike, stays).
inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string asciiLower(std::string text);
// A folder of a game data folder in the engine's form, backslashes as the game writes
// them: dataSubfolder("/games/Mafia", "maps") is "/games/Mafia\\maps\\".
std::string dataSubfolder(const std::string &dataFolder, const char *folder);
std::string asciiUpper(std::string text);
// The bytes as valid UTF-8, for text that must be (JSON): each byte that is no part of
// a UTF-8 character is written "\xNN".
std::string validUtf8(const std::string &bytes);

// A path in the engine's own form (backslashes, as the game names its files) written
// as this platform writes paths, to open or for the user to read or copy: slashes here.
std::string shownPath(const std::string &enginePath);

// printf-style formatting that never writes more than `size` bytes (terminating NUL included).
int formatText(char *buffer, std::size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
