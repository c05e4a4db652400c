#include "app/cli/TerminalText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// One table row: the reason, printed on failure, then the input bytes and the expected UTF-8 text.
struct EscapeCase {
    const char* why;
    QByteArray bytes;
    const char* shown;
};

TEST(TerminalTextTest, ControlCharactersAndStrayBytesAreWrittenOut) {
    const EscapeCase cases[] = {
        {"plain text is untouched", "clip.mp4", "clip.mp4"},
        {"letters beyond ASCII are untouched", "café – 映画 🎬.mp4", "café – 映画 🎬.mp4"},
        {"backslashes are untouched", "a\\nb.mp4", "a\\nb.mp4"},
        {"a newline cannot start a line of its own", "x\n: Saved as evil.png", "x\\n: Saved as evil.png"},
        {"tab and carriage return by name", "a\tb\rc", "a\\tb\\rc"},
        {"a title-setting sequence", "\x1b]0;owned\x07.mp4", "\\e]0;owned\\x07.mp4"},
        {"a colour sequence", "\x1b[31mred", "\\e[31mred"},
        {"other C0 controls and DEL", QByteArray("a\0b\x01\x1f\x7f", 6), "a\\x00b\\x01\\x1f\\x7f"},
        {"C1 controls as code points",
         "\xc2\x9b"
         "31m\xc2\x80\xc2\x9f",
         "\\u{9b}31m\\u{80}\\u{9f}"},
        {"the first character after the C1 controls is kept", "\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        {"a byte that isn't UTF-8", "caf\xe9.mp4", "caf\\xe9.mp4"},
        {"a sequence cut short", "ab\xe6\x98", "ab\\xe6\\x98"},
        {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a stray continuation byte", "\x80z", "\\x80z"},
    };
    // In the invalid UTF-8 rows, each bad byte is shown on its own as \x with its hex value.
    for (const EscapeCase& c : cases)
        EXPECT_EQ(TerminalText::escaped(QByteArrayView(c.bytes)), QString::fromUtf8(c.shown)) << c.why;
}

TEST(TerminalTextTest, TextEscapesLikeItsUtf8) {
    EXPECT_EQ(TerminalText::escaped(QStringLiteral("a\u001b[2Jb\u009bc\u00e9")),
              QString::fromUtf8("a\\e[2Jb\\u{9b}c\u00e9"));
    // What it gives holds no control character, so escaping it again changes nothing.
    const QString once = TerminalText::escaped(QByteArrayView("\x1b]0;x\x07\n\xc2\x9b\xff"));
    // Backslashes pass unchanged, so escaping the output again leaves it as it was.
    EXPECT_EQ(TerminalText::escaped(once), once);
    for (const QChar c : once)
        EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            << once.toStdString();
}

TEST(TerminalTextTest, JsonKeepsTheSameStringsWithoutRawControls) {
    // DEL, two C1 controls, a no-break space that must stay, a newline and ESC.
    const QString name = QStringLiteral("a\u007fb\u009bc\u0085d\u00a0\n\u001b");
    const QString json = TerminalText::jsonEscaped(QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("input"), name}}).toJson(QJsonDocument::Compact)));
    for (const QChar c : json)
        EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral("\\u009b")));
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("input")).toString(),
              name);
}

} // namespace
