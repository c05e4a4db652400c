/*
 * Turns a row's status into the buttons it offers, the words and tone of its status line, and the
 * rectangles of its parts, all as pure functions of their arguments. Button texts come from one
 * table indexed by the enum's value, so the table's order must match `Button`. `layout` places the
 * buttons from the right edge inward, then gives the name and status boxes whatever width is left
 * between the icon and the leftmost button. `height` and `layout` share `columnHeight`, so a row's
 * height and its text column agree, and `Geometry::buttonAt` and `rectOf` read the two lists
 * `layout` filled.
 */
#include "converter/ui/ConverterRow.h"

#include "converter/estimate/SizeText.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ConverterRow {

// Waiting and failed leave the switch and share the `remove` list below it.
QList<Button> buttons(State state) {
    switch (state) {
    case State::running:
        return {Button::stop};
    case State::done:
        return {Button::open, Button::reveal};
    case State::cancelled:
        return {Button::again, Button::remove};
    case State::waiting:
    case State::failed:
        break;
    }
    return {Button::remove};
}

namespace {

// What each button is called, in the order of `Button`. A button shows a title or a symbol.
struct ButtonNames {
    const char* objectName;
    const char* help;
    const char* title;
    const char* symbol;
};
// Indexed by `int(button)`, so the rows must stay in the enum's order; an empty title marks a
// symbol button, an empty symbol a titled one.
constexpr ButtonNames kNames[] = {
    {"rowAgain", "Wait with the others for the next Convert", "Convert Again", ""},
    {"rowStop", "Stop", "", "stop.circle"},
    {"rowOpen", "Open", "Open", ""},
    {"rowReveal", "Show in Folder", "", "magnifyingglass.circle"},
    {"rowRemove", "Remove from the list", "", "xmark.circle.fill"},
};
// Adding a button to the enum without a row here breaks the build instead of letting `namesOf`
// read past the table.
static_assert(std::size(kNames) == std::size(kAllButtons));

const ButtonNames& namesOf(Button button) {
    return kNames[int(button)];
}

// The name line and the status line's lines, one above the other.
int columnHeight(const Measures& measures, int lines) {
    return measures.nameHeight + kLineSpacing + std::max(1, lines) * measures.lineHeight;
}

} // namespace

QString objectName(Button button) {
    return QLatin1String(namesOf(button).objectName);
}

QString help(Button button) {
    return QLatin1String(namesOf(button).help);
}

QString title(Button button) {
    return QLatin1String(namesOf(button).title);
}

QString symbol(Button button) {
    return QLatin1String(namesOf(button).symbol);
}

// Again, stop and remove name the source file; open and reveal name the output, since they act on
// the converted file.
QString accessibleName(Button button, const ConverterModel::Item& item) {
    const QString name = QFileInfo(item.url).fileName();
    const QString output = QFileInfo(item.status.output).fileName();
    switch (button) {
    case Button::again:
        return QStringLiteral("Convert ") + name + QStringLiteral(" Again");
    case Button::stop:
        return QStringLiteral("Stop ") + name;
    case Button::open:
        return QStringLiteral("Open ") + output;
    case Button::reveal:
        return QStringLiteral("Show ") + output + QStringLiteral(" in Folder");
    case Button::remove:
        break;
    }
    return QStringLiteral("Remove ") + name + QStringLiteral(" from the list");
}

QString percentText(double fraction) {
    // Clamped to 0…1 and truncated, so 0.999 reads "99 %"; the 1e-9 nudge keeps 0.29, whose
    // product with 100 lands just below 29, from reading "28 %".
    const int percent = int(std::floor(qBound(0.0, fraction, 1.0) * 100.0 + 1e-9));
    return QString::number(percent) + QStringLiteral(" %");
}

QString statusText(const ConverterModel& model, const ConverterModel::Item& item) {
    const ConverterModel::Status& status = item.status;
    switch (status.state) {
    case State::running:
        // No progress yet reads "Converting…" rather than "0 %", the same condition under which
        // `showsSpinner` is true.
        return status.fraction > 0 ? percentText(status.fraction) : QStringLiteral("Converting…");
    case State::done:
        return QStringLiteral("Saved as ") + QFileInfo(status.output).fileName();
    case State::failed:
        return status.message;
    case State::cancelled:
        return QStringLiteral("Stopped");
    case State::waiting:
        break;
    }
    // Only waiting items reach here; their line comes from SizeText.
    return SizeText::itemLine(model, item);
}

Tone tone(State state) {
    if (state == State::done)
        return Tone::success;
    if (state == State::failed)
        return Tone::warning;
    return Tone::secondary;
}

int maxLines(State state) {
    return state == State::failed ? 3 : 1;
}

bool showsBar(const ConverterModel::Status& status) {
    return status.isRunning() && status.fraction > 0;
}

bool showsSpinner(const ConverterModel::Status& status) {
    return status.isRunning() && status.fraction <= 0;
}

int height(const Measures& measures, int lines) {
    return std::max({kIconSize, columnHeight(measures, lines), measures.buttonHeight}) + 2 * kMarginY + kGap;
}

std::optional<Button> Geometry::buttonAt(const QPoint& point) const {
    // Stops at the shorter of the two lists, so a mismatched pair never indexes out of range; the
    // first rectangle holding the point wins.
    for (qsizetype i = 0; i < buttons.size() && i < buttonRects.size(); ++i) {
        if (buttonRects.at(i).contains(point))
            return buttons.at(i);
    }
    return std::nullopt;
}

QRect Geometry::rectOf(Button button) const {
    const qsizetype at = buttons.indexOf(button);
    // `indexOf` gives -1 for a button the row does not offer, which yields the empty rectangle.
    return at >= 0 && at < buttonRects.size() ? buttonRects.at(at) : QRect();
}

Geometry layout(const QRect& item, const Measures& measures, int lines, const QList<Button>& buttons,
                const QList<QSize>& sizes) {
    Geometry geometry;
    // The panel leaves room on the right for the scroll bar and below for the gap to the next row;
    // `inner` then takes the margins off all four sides.
    geometry.panel = item.adjusted(0, 0, -kRightMargin, -kGap);
    const QRect inner = geometry.panel.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    // Centred in height within `inner`, then one pixel lower.
    geometry.icon = QRect(inner.left(), inner.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);

    // The buttons from the right edge leftwards, then put back in reading order.
    int right = inner.right() + 1;
    geometry.buttons = buttons;
    geometry.buttonRects.resize(buttons.size());
    // Walks backwards so each button sits left of the next; with inner right edge 499 and sizes 60
    // and 24, the last spans 476–499, the first 406–465, and `right` ends at 396.
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const QSize size = i < sizes.size() ? sizes.at(i) : QSize();
        const QRect rect(right - size.width(), inner.top() + (inner.height() - size.height()) / 2,
                         size.width(), size.height());
        geometry.buttonRects[i] = rect;
        right = rect.left() - kSpacing;
    }

    // The text column starts a spacing right of the icon and ends at `right`, which the loop
    // already left a spacing short of the first button; its width is never negative.
    const int left = geometry.icon.right() + 1 + kSpacing;
    const int width = std::max(0, right - left);
    // The name and status lines are centred together as one block.
    const int top = inner.top() + (inner.height() - columnHeight(measures, lines)) / 2;
    geometry.name = QRect(left, top, width, measures.nameHeight);
    geometry.status = QRect(left, top + measures.nameHeight + kLineSpacing, width,
                            std::max(1, lines) * measures.lineHeight);
    return geometry;
}

QRect barRect(const QRect& status, int lineHeight, int percentWidth) {
    // Leaves 8 pixels and the label's width beside the bar, clamped to 0…kBarMaxWidth; a status
    // 400 wide with a 36-wide label gives min(356, 280) = 280.
    const int width = std::clamp(status.width() - 8 - percentWidth, 0, kBarMaxWidth);
    // Centred within the first status line, not the whole box.
    return QRect(status.left(), status.top() + (lineHeight - kBarHeight) / 2, width, kBarHeight);
}

} // namespace ConverterRow
