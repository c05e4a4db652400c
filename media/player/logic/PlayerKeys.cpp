#include "media/player/logic/PlayerKeys.h"

namespace PlayerKeys {

namespace {

// Keypad and the like do not count as held modifiers.
Qt::KeyboardModifiers held(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

std::optional<Command> arrow(bool forward, Qt::KeyboardModifiers mods, const Context& context) {
    const double sign = forward ? 1 : -1;
    if (context.kind == PlayerMediaKind::image || mods == Qt::ControlModifier)
        return Command{Operation::step, sign};
    if (mods == Qt::ShiftModifier)
        return Command{Operation::seekBy, sign * context.longSkip};
    return Command{Operation::seekBy, sign * 5};
}

// The typed character as if no modifier but Shift were held, lower-cased. With Control held the
// text is a control character (Ctrl+K types U+000B) or nothing, so the key code stands in: for
// the printable ASCII keys Qt's key code is the character itself (upper case for letters).
QChar typedIgnoringModifiers(int key, const QString& text) {
    if (text.size() == 1 && text.at(0).isPrint())
        return text.at(0).toLower();
    if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QChar(key).toLower();
    return {};
}

} // namespace

std::optional<Command> command(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                               const Context& context) {
    const auto mods = held(modifiers);
    const bool picture = context.kind == PlayerMediaKind::image;
    switch (key) {
    case Qt::Key_Space:
        return Command{Operation::togglePlay};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Command{Operation::toggleFullScreen};
    case Qt::Key_Escape:
        if (context.fullScreen)
            return Command{Operation::leaveFullScreen};
        if (context.zoom > 1)
            return Command{Operation::resetZoom};
        return std::nullopt;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier)
            return Command{Operation::trash};
        return std::nullopt;
    case Qt::Key_Left:
        return arrow(false, mods, context);
    case Qt::Key_Right:
        return arrow(true, mods, context);
    case Qt::Key_Up:
        return picture ? Command{Operation::zoomBy, 1.25} : Command{Operation::volumeBy, 0.1};
    case Qt::Key_Down:
        return picture ? Command{Operation::zoomBy, 0.8} : Command{Operation::volumeBy, -0.1};
    case Qt::Key_PageUp:
        return Command{Operation::step, -1};
    case Qt::Key_PageDown:
        return Command{Operation::step, 1};
    default:
        break;
    }
    switch (typedIgnoringModifiers(key, text).unicode()) {
    case 'k':
        return Command{Operation::togglePlay};
    case 'j':
        return Command{Operation::seekBy, -context.longSkip};
    case 'l':
        return Command{Operation::seekBy, context.longSkip};
    case 'n':
    case ']':
        return Command{Operation::step, 1};
    case 'p':
    case '[':
        return Command{Operation::step, -1};
    case 'f':
        return Command{Operation::toggleFullScreen};
    case 'm':
        return Command{Operation::toggleMute};
    case '=':
    case '+':
        return Command{Operation::zoomBy, 1.25};
    case '-':
        return Command{Operation::zoomBy, 0.8};
    case '0':
        return Command{Operation::resetZoom};
    case '.':
        return Command{Operation::frameStep, 1};
    case ',':
        return Command{Operation::frameStep, -1};
    case '>':
        return Command{Operation::stepRate, 1};
    case '<':
        return Command{Operation::stepRate, -1};
    case 'r':
        return Command{Operation::rotateBy, (mods & Qt::ShiftModifier) ? -90.0 : 90.0};
    case 'a':
        // The panel is only for what plays; a picture has nothing for it to adjust.
        if (picture)
            return std::nullopt;
        return Command{Operation::toggleAdjust};
    default:
        return std::nullopt;
    }
}

} // namespace PlayerKeys
