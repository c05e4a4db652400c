#include "converter/ui/ConverterRow.h"

#include "converter/estimate/SizeText.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ConverterRow {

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

QString objectName(Button button) {
    switch (button) {
    case Button::again:
        return QStringLiteral("rowAgain");
    case Button::stop:
        return QStringLiteral("rowStop");
    case Button::open:
        return QStringLiteral("rowOpen");
    case Button::reveal:
        return QStringLiteral("rowReveal");
    case Button::remove:
        break;
    }
    return QStringLiteral("rowRemove");
}

QString help(Button button) {
    switch (button) {
    case Button::again:
        return QStringLiteral("Wait with the others for the next Convert");
    case Button::stop:
        return QStringLiteral("Stop");
    case Button::open:
        return QStringLiteral("Open");
    case Button::reveal:
        return QStringLiteral("Show in Folder");
    case Button::remove:
        break;
    }
    return QStringLiteral("Remove from the list");
}

QString title(Button button) {
    switch (button) {
    case Button::again:
        return QStringLiteral("Convert Again");
    case Button::open:
        return QStringLiteral("Open");
    default:
        return {};
    }
}

QString symbol(Button button) {
    switch (button) {
    case Button::stop:
        return QStringLiteral("stop.circle");
    case Button::reveal:
        return QStringLiteral("magnifyingglass.circle");
    case Button::remove:
        return QStringLiteral("xmark.circle.fill");
    default:
        return {};
    }
}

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
    const int percent = int(std::floor(qBound(0.0, fraction, 1.0) * 100.0 + 1e-9));
    return QString::number(percent) + QStringLiteral(" %");
}

QString statusText(const ConverterModel& model, const ConverterModel::Item& item) {
    const ConverterModel::Status& status = item.status;
    switch (status.state) {
    case State::running:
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
    const int column = measures.nameHeight + kLineSpacing + std::max(1, lines) * measures.lineHeight;
    return std::max({kIconSize, column, measures.buttonHeight}) + 2 * kMarginY + kGap;
}

std::optional<Button> Geometry::buttonAt(const QPoint& point) const {
    for (qsizetype i = 0; i < buttons.size() && i < buttonRects.size(); ++i) {
        if (buttonRects.at(i).contains(point))
            return buttons.at(i);
    }
    return std::nullopt;
}

QRect Geometry::rectOf(Button button) const {
    const qsizetype at = buttons.indexOf(button);
    return at >= 0 && at < buttonRects.size() ? buttonRects.at(at) : QRect();
}

Geometry layout(const QRect& item, const Measures& measures, int lines, const QList<Button>& buttons,
                const QList<QSize>& sizes) {
    Geometry geometry;
    geometry.panel = item.adjusted(0, 0, -kRightMargin, -kGap);
    const QRect inner = geometry.panel.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    geometry.icon = QRect(inner.left(), inner.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);

    // The buttons from the right edge leftwards, then put back in reading order.
    int right = inner.right() + 1;
    geometry.buttons = buttons;
    geometry.buttonRects.resize(buttons.size());
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const QSize size = i < sizes.size() ? sizes.at(i) : QSize();
        const QRect rect(right - size.width(), inner.top() + (inner.height() - size.height()) / 2,
                         size.width(), size.height());
        geometry.buttonRects[i] = rect;
        right = rect.left() - kSpacing;
    }

    const int left = geometry.icon.right() + 1 + kSpacing;
    const int width = std::max(0, right - left);
    const int column = measures.nameHeight + kLineSpacing + std::max(1, lines) * measures.lineHeight;
    const int top = inner.top() + (inner.height() - column) / 2;
    geometry.name = QRect(left, top, width, measures.nameHeight);
    geometry.status = QRect(left, top + measures.nameHeight + kLineSpacing, width,
                            std::max(1, lines) * measures.lineHeight);
    return geometry;
}

QRect barRect(const QRect& status, int lineHeight, int percentWidth) {
    const int width = std::clamp(status.width() - 8 - percentWidth, 0, kBarMaxWidth);
    return QRect(status.left(), status.top() + (lineHeight - kBarHeight) / 2, width, kBarHeight);
}

} // namespace ConverterRow
