/*
 * Converts file names between bytes and QString without losing bytes that are not UTF-8. Decoding
 * and encoding mirror each other: characterAt judges the bytes at one position, the codec turns
 * what it refuses into single units above ESCAPE_BASE, and encoding subtracts that base again. The
 * codec keeps no state of its own; a character split between pieces of a stream waits in the
 * caller's ConverterState. Conversions through the locale's codec take this route only after
 * useExactFileNames has installed it. The remaining functions work on text already decoded.
 */
#include "engine/FileNames.h"

#include <QTextCodec>

namespace {

const char16_t ESCAPE_BASE = 0xDC00;

// The length of the UTF-8 character at `in` (1-4), 0 when the bytes there are none, and
// -1 when they are the valid start of one that the input cuts short.
int characterAt(const unsigned char *in, int left, char32_t &code)
{
    const unsigned char lead = in[0];
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    const int length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0)
        return 0;
    code = length == 2 ? (lead & 31u) : length == 3 ? (lead & 15u) : (lead & 7u);
    for (int k = 1; k < length; ++k) {
        if (k >= left)
            return -1;
        if ((in[k] >> 6) != 2)
            return 0;
        code = code << 6 | (in[k] & 63u);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, surrogates and values past U+10FFFF are refused because they would not come
    // back as the same bytes: C1 81 would decode to 0x41, which is written as the single byte 41.
    // Refusing encoded surrogates also keeps ED B2 80 from posing as the escape U+DC80.
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

class CExactCodec : public QTextCodec {
public:
    QByteArray name() const override { return "UTF-8 with escaped bytes"; }
    int mibEnum() const override { return -106; }

protected:
    QString convertToUnicode(const char *chars, int length, ConverterState *state) const override
    {
        // Bytes held back from the last piece of a stream come first.
        QByteArray bytes;
        // state_data[0] counts the held bytes, at most three, and state_data[1] packs them lowest
        // byte first. E2 82 is held as 2 and 0x82E2; when AC follows, the three decode together to
        // U+20AC.
        if (state && state->state_data[0] > 0) {
            for (unsigned i = 0; i < state->state_data[0]; ++i)
                bytes.append(static_cast<char>(state->state_data[1] >> (8 * i) & 0xff));
            state->state_data[0] = 0;
            state->state_data[1] = 0;
        }
        bytes.append(chars, length);
        const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes.constData());
        const int size = bytes.size();
        QString out;
        out.reserve(size);
        for (int i = 0; i < size;) {
            char32_t code = 0;
            const int got = characterAt(in + i, size - i, code);
            if (got > 0) {
                // U+1F600 less 0x10000 is 0xF600, giving the pair D83D DE00.
                if (code > 0xffff) {
                    out.append(QChar(static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10))));
                    out.append(QChar(static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff))));
                } else {
                    out.append(QChar(static_cast<char16_t>(code)));
                }
                i += got;
            } else if (got < 0 && state) {
                // A character split between two pieces of a stream: its start waits.
                for (int k = 0; i + k < size; ++k)
                    state->state_data[1] |= static_cast<unsigned>(in[i + k]) << (8 * k);
                state->state_data[0] = static_cast<unsigned>(size - i);
                break;
            } else {
                // Only one byte is consumed, so a valid character right after a bad byte is still
                // recognised. ASCII never gets here, hence escapes span U+DC80 to U+DCFF. Without
                // a state, a cut-off character is escaped here too, byte by byte.
                out.append(QChar(static_cast<char16_t>(ESCAPE_BASE + in[i])));
                ++i;
            }
        }
        return out;
    }

    QByteArray convertFromUnicode(const QChar *text, int length, ConverterState *) const override
    {
        QByteArray out;
        out.reserve(length);
        for (int i = 0; i < length; ++i) {
            char32_t code = text[i].unicode();
            // Must precede the surrogate tests, which would turn an escape into U+FFFD. The low
            // half of a real pair is not mistaken for one, since the pair branch skips it: D83D
            // DC80 is written as F0 9F 92 80.
            if (code >= ESCAPE_BASE + 0x80 && code <= ESCAPE_BASE + 0xff) {
                out.append(static_cast<char>(code - ESCAPE_BASE));
                continue;
            }
            if (text[i].isHighSurrogate() && i + 1 < length && text[i + 1].isLowSurrogate()) {
                code = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            } else if (text[i].isSurrogate()) {
                // A lone surrogate outside the escape range has no UTF-8 form, so it does not
                // survive the round trip.
                code = 0xfffd;
            }
            if (code < 0x80) {
                out.append(static_cast<char>(code));
            } else if (code < 0x800) {
                out.append(static_cast<char>(0xc0 | code >> 6));
                out.append(static_cast<char>(0x80 | (code & 63)));
            } else if (code < 0x10000) {
                out.append(static_cast<char>(0xe0 | code >> 12));
                out.append(static_cast<char>(0x80 | (code >> 6 & 63)));
                out.append(static_cast<char>(0x80 | (code & 63)));
            } else {
                out.append(static_cast<char>(0xf0 | code >> 18));
                out.append(static_cast<char>(0x80 | (code >> 12 & 63)));
                out.append(static_cast<char>(0x80 | (code >> 6 & 63)));
                out.append(static_cast<char>(0x80 | (code & 63)));
            }
        }
        return out;
    }
};

} // namespace

void useExactFileNames()
{
    static CExactCodec *installed = nullptr;
    if (installed)
        return;
    const QTextCodec *system = QTextCodec::codecForLocale();
    // No locale codec at all counts as UTF-8.
    const int mib = system ? system->mibEnum() : 106;
    // UTF-8, or what the plain C locale gives (ASCII, Latin-1).
    if (mib != 106 && mib != 3 && mib != 4)
        return;
    installed = new CExactCodec; // a codec lives as long as the program
    QTextCodec::setCodecForLocale(installed);
}

QString shownName(const QString &name)
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= ESCAPE_BASE + 0x80 && u <= ESCAPE_BASE + 0xff) {
            // U+DCE9 gives byte 0xe9, written as "\xe9".
            const unsigned byte = u - ESCAPE_BASE;
            out += QStringLiteral("\\x");
            out += QChar(digits[byte >> 4]);
            out += QChar(digits[byte & 15]);
        } else {
            out += c;
        }
    }
    return out;
}

QString withForwardSlashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Does not undo withForwardSlashes for mixed paths: "a\b/c" becomes "a/b/c" there and "a\b\c"
// here.
QString inGameForm(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }
