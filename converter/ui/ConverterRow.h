#pragma once

#include "converter/queue/ConverterModel.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// One file of the converter's list as rules without a widget: which buttons a row offers in each
// status, what its status line reads and in which tone, what each button is called, and where
// everything sits in the row's rectangle. The list's delegate paints by these rules and its view
// finds the button under the pointer by them, so tests reach them without painting.
// Pure functions; any thread.
namespace ConverterRow {

using State = ConverterModel::Status::State;

// The row's buttons. A stopped row also offers "Convert Again".
enum class Button { again, stop, open, reveal, remove };
// Every button, in that order.
inline constexpr Button kAllButtons[] = {Button::again, Button::stop, Button::open, Button::reveal,
                                         Button::remove};

// The buttons of a status, left to right: running: stop; done: open, reveal; waiting and failed:
// remove; cancelled: again, remove.
QList<Button> buttons(State state);
// The button's name among the row's parts ("rowStop", "rowOpen", "rowReveal", "rowRemove",
// "rowAgain"), also the name of the view's action that does the same.
QString objectName(Button button);
// The button's help text: "Stop", "Open", "Show in Folder", "Remove from the list", "Wait with
// the others for the next Convert".
QString help(Button button);
// The label of a button that shows text ("Open", "Convert Again"); empty for a symbol button.
QString title(Button button);
// The symbol of a symbol button ("stop.circle", "magnifyingglass.circle", "xmark.circle.fill").
QString symbol(Button button);
// What a screen reader says for the button: whose it is ("Remove a.png from the list",
// "Open shot.jpg", "Show shot.jpg in Folder", "Stop clip.mp4", "Convert a.png Again").
QString accessibleName(Button button, const ConverterModel::Item& item);

// The "N %" text of a running fraction: the truncated percentage.
QString percentText(double fraction);
// The status line: the waiting size line, "Converting…" (running, nothing done yet), "N %"
// (running), "Saved as " + the output's name, the failure's message, "Stopped".
QString statusText(const ConverterModel& model, const ConverterModel::Item& item);

enum class Tone { secondary, success, warning };
// The colour of the status line: green when done, orange when failed, secondary otherwise.
Tone tone(State state);
// How many lines the status line may take: a failure's message 3, everything else 1.
int maxLines(State state);
// Whether the status shows the progress bar (running and under way) or the mini spinner
// (running, nothing done yet).
bool showsBar(const ConverterModel::Status& status);
bool showsSpinner(const ConverterModel::Status& status);

// The fixed measures of a row, in pixels.
inline constexpr int kIconSize = 28;
inline constexpr int kMarginX = 12;
inline constexpr int kMarginY = 6;
inline constexpr int kSpacing = 10;
inline constexpr int kLineSpacing = 3;
// Between one row's panel and the next, and right of the panels (room for the scroll bar's edge).
inline constexpr int kGap = 6;
inline constexpr int kRightMargin = 4;
inline constexpr int kBarHeight = 6;
inline constexpr int kBarMaxWidth = 280;
inline constexpr int kSpinnerWidth = 48;

// What the painter's fonts and style make of a row's parts.
struct Measures {
    int nameHeight = 0;
    // One line of the status line.
    int lineHeight = 0;
    // The tallest button of any status (rows keep one height whatever they offer).
    int buttonHeight = 0;
};

// A row's height in the list: its panel and the gap below it; `lines` is how many lines its
// status line takes.
int height(const Measures& measures, int lines);

// Where a row's parts sit within its item rectangle.
struct Geometry {
    QRect panel;
    QRect icon;
    QRect name;
    // The status line's box (all its lines).
    QRect status;
    QList<Button> buttons;
    QList<QRect> buttonRects;

    std::optional<Button> buttonAt(const QPoint& point) const;
    // The button's rectangle, or an empty one when the row does not offer it.
    QRect rectOf(Button button) const;
};

// `sizes` gives each of `buttons` its size. Buttons stand at the right, centred in height, left
// to right; the icon at the left; the name and the status line between them.
Geometry layout(const QRect& item, const Measures& measures, int lines, const QList<Button>& buttons,
                const QList<QSize>& sizes);

// The progress bar's and its "N %" label's places within the status box, given the label's width.
QRect barRect(const QRect& status, int lineHeight, int percentWidth);

} // namespace ConverterRow
