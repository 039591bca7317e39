/*
 * Text functions that share no state: paths are cut at either slash, numbers go through string
 * streams, and bytes that would spoil a message or JSON are escaped. folderOf and fileNameOf cut
 * at the same place, so joining their results gives back the path. printableName escapes control
 * characters only, while validUtf8 decodes the bytes and lets control characters through.
 */
#include "engine/TextHelpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

std::string fileNameOf(const std::string &path) { return path.substr(folderOf(path).size()); }

std::string folderOf(const std::string &path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::vector<std::string> pathParts(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The `<=` keeps the empty part after a final separator: "a/" gives "a" and "", and an empty
    // path gives one empty part.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string toHexString(unsigned long long number)
{
    std::ostringstream out;
    out << std::hex << number;
    return out.str();
}

// "12ab" gives 12. A number too large for int gives the nearest int limit, as the stream stores
// it.
int toInt(const std::string &text)
{
    std::istringstream in(text);
    int value = 0;
    in >> value;
    return value;
}

int formatText(char *buffer, std::size_t size, const char *format, ...)
{
    if (!buffer || size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text needs, so a cut text is reported by what was
    // stored: 20 characters into a size of 8 return 7.
    return written < static_cast<int>(size) ? written : static_cast<int>(size) - 1;
}

std::string printableName(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    static const char digits[] = "0123456789abcdef";
    for (const char c : name) {
        // Unsigned, because a plain char above 0x7f may be negative and would then pass for a
        // control character.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7f)
            out += std::string("\\x") + digits[u >> 4] + digits[u & 15];
        else
            out += c;
    }
    return out;
}

std::string asciiLower(std::string text)
{
    for (char &c : text)
        c = asciiLower(c);
    return text;
}

std::string dataSubfolder(const std::string &dataFolder, const char *folder)
{
    return dataFolder + "\\" + folder + "\\";
}

std::string asciiUpper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string validUtf8(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // The length of the character the lead byte starts, and the least value it may
        // hold (shorter forms are invalid), as UTF-8 defines them.
        std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
        // The length is checked against the end first, so the loop below never reads past the
        // text.
        bool valid = length > 0 && i + length <= bytes.size();
        std::uint32_t code = length == 1   ? lead
                             : length == 2 ? (lead & 31u)
                             : length == 3 ? (lead & 15u)
                                           : (lead & 7u);
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next >> 6) == 2;
            code = code << 6 | (next & 63u);
        }
        // Indexed by length. C3 A9 decodes to 3 << 6 | 0x29 = 0xe9, at least 0x80, and is kept; C0
        // 80 decodes to 0 and is refused as too long a form. Surrogates are refused too.
        static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= least[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (valid) {
            out.append(bytes, i, length);
            i += length;
        } else {
            // Only the lead byte is escaped, and the next one is judged afresh: E2 28 gives "\xe2"
            // and then "(".
            out += std::string("\\x") + digits[lead >> 4] + digits[lead & 15];
            ++i;
        }
    }
    return out;
}

std::string shownPath(const std::string &enginePath)
{
    std::string out = enginePath;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}
