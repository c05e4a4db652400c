/*
 * Table-driven test of PlayerKeys::command, which turns a key code, held modifiers, the typed text
 * and a Context into an optional Command. Each row gives one input and its expected result, with
 * std::nullopt for keys that must do nothing. The contexts differ from a plain video by one field,
 * so a row's outcome can be pinned on that field.
 */
#include "media/player/logic/PlayerKeys.h"

#include <gtest/gtest.h>

using namespace PlayerKeys;

TEST(PlayerKeysTest, Map) {
    // Windowed video at zoom 1; picture, full and zoomed each copy it and change only the media
    // kind, the full-screen flag or the zoom.
    const Context video{PlayerMediaKind::video, false, 1, 10};
    Context picture = video;
    picture.kind = PlayerMediaKind::image;
    Context full = video;
    full.fullScreen = true;
    Context zoomed = video;
    zoomed.zoom = 2;
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    // text is the UTF-8 string the key event would carry; expected is compared whole, so both the
    // Operation and its amount must match.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        Context context;
        std::optional<Command> expected;
    };
    // Escape leaves full screen in the full context, resets zoom in the zoomed one and does
    // nothing in a plain video. Arrows seek 5 s, 10 s with Shift and step files with Control,
    // while Alt leaves them as plain; on a picture Right steps and Up/Down zoom by 1.25 and 0.8,
    // where 0.8 is 1/1.25 so one step in and one out cancel. Ctrl+Backspace trashes but
    // Ctrl+Shift+Backspace does nothing, and A opens adjustments only for video.
    const Case cases[] = {
        {Qt::Key_Space, none, " ", video, Command{Operation::togglePlay}},
        {Qt::Key_Return, none, "\r", video, Command{Operation::toggleFullScreen}},
        {Qt::Key_Escape, none, "", full, Command{Operation::leaveFullScreen}},
        {Qt::Key_Escape, none, "", zoomed, Command{Operation::resetZoom}},
        {Qt::Key_Escape, none, "", video, std::nullopt},
        {Qt::Key_Backspace, ctrl, "", video, Command{Operation::trash}},
        {Qt::Key_Backspace, ctrl | shift, "", video, std::nullopt},
        {Qt::Key_Right, none, "", video, Command{Operation::seekBy, 5}},
        {Qt::Key_Right, shift, "", video, Command{Operation::seekBy, 10}},
        {Qt::Key_Right, ctrl, "", video, Command{Operation::step, 1}},
        {Qt::Key_Right, none, "", picture, Command{Operation::step, 1}},
        {Qt::Key_Left, none, "", video, Command{Operation::seekBy, -5}},
        {Qt::Key_Left, shift, "", video, Command{Operation::seekBy, -10}},
        {Qt::Key_Left, ctrl, "", video, Command{Operation::step, -1}},
        {Qt::Key_Left, Qt::AltModifier, "", video, Command{Operation::seekBy, -5}},
        {Qt::Key_Up, none, "", video, Command{Operation::volumeBy, 0.1}},
        {Qt::Key_Up, none, "", picture, Command{Operation::zoomBy, 1.25}},
        {Qt::Key_Down, none, "", video, Command{Operation::volumeBy, -0.1}},
        {Qt::Key_Down, none, "", picture, Command{Operation::zoomBy, 0.8}},
        {Qt::Key_PageUp, none, "", video, Command{Operation::step, -1}},
        {Qt::Key_PageDown, none, "", video, Command{Operation::step, 1}},
        {Qt::Key_K, none, "k", video, Command{Operation::togglePlay}},
        {Qt::Key_J, none, "j", video, Command{Operation::seekBy, -10}},
        {Qt::Key_L, shift, "L", video, Command{Operation::seekBy, 10}},
        {Qt::Key_N, none, "n", video, Command{Operation::step, 1}},
        {Qt::Key_BracketRight, none, "]", video, Command{Operation::step, 1}},
        {Qt::Key_P, none, "p", video, Command{Operation::step, -1}},
        {Qt::Key_BracketLeft, none, "[", video, Command{Operation::step, -1}},
        {Qt::Key_F, none, "f", video, Command{Operation::toggleFullScreen}},
        {Qt::Key_M, none, "m", video, Command{Operation::toggleMute}},
        {Qt::Key_Equal, none, "=", video, Command{Operation::zoomBy, 1.25}},
        {Qt::Key_Plus, shift, "+", video, Command{Operation::zoomBy, 1.25}},
        {Qt::Key_Minus, none, "-", video, Command{Operation::zoomBy, 0.8}},
        {Qt::Key_0, none, "0", video, Command{Operation::resetZoom}},
        {Qt::Key_Period, none, ".", video, Command{Operation::frameStep, 1}},
        {Qt::Key_Comma, none, ",", video, Command{Operation::frameStep, -1}},
        {Qt::Key_Greater, shift, ">", video, Command{Operation::stepRate, 1}},
        {Qt::Key_Less, shift, "<", video, Command{Operation::stepRate, -1}},
        {Qt::Key_R, none, "r", video, Command{Operation::rotateBy, 90}},
        {Qt::Key_R, shift, "R", video, Command{Operation::rotateBy, -90}},
        {Qt::Key_A, none, "a", video, Command{Operation::toggleAdjust}},
        {Qt::Key_A, none, "a", picture, std::nullopt},
        {Qt::Key_X, none, "x", video, std::nullopt},
        {Qt::Key_Tab, none, "\t", video, std::nullopt},
        // Letters and signs ignore the modifiers held: with Control the text is a control
        // character or nothing, and the key itself names the letter.
        {Qt::Key_K, ctrl, "\x0b", video, Command{Operation::togglePlay}},
        {Qt::Key_F, ctrl, "\x06", video, Command{Operation::toggleFullScreen}},
        {Qt::Key_M, ctrl, "", video, Command{Operation::toggleMute}},
        {Qt::Key_J, ctrl | shift, "\x0a", video, Command{Operation::seekBy, -10}},
        {Qt::Key_R, ctrl, "\x12", video, Command{Operation::rotateBy, 90}},
        {Qt::Key_R, ctrl | shift, "\x12", video, Command{Operation::rotateBy, -90}},
        {Qt::Key_N, Qt::AltModifier, "n", video, Command{Operation::step, 1}},
        {Qt::Key_P, Qt::MetaModifier, "", video, Command{Operation::step, -1}},
        {Qt::Key_Period, ctrl, "", video, Command{Operation::frameStep, 1}},
        {Qt::Key_Greater, ctrl | shift, "", video, Command{Operation::stepRate, 1}},
        {Qt::Key_0, ctrl, "", video, Command{Operation::resetZoom}},
        {Qt::Key_X, ctrl, "\x18", video, std::nullopt},
        {Qt::Key_F1, none, "", video, std::nullopt},
    };
    // Each row is checked on its own with EXPECT_EQ, so one failure doesn't stop the rest; the
    // streamed key code and text identify the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(PlayerKeys::command(c.key, c.mods, QString::fromUtf8(c.text), c.context), c.expected)
            << "key " << c.key << " text " << c.text;
}
