/*
 * Lays out a kind's targets as FormatButton cards in a grid whose column count follows the
 * widget's width. The heading holds the kind's symbol, its title and a size caption. A click goes
 * to the model, and refresh() then sets every card's checked state and size line, and the detail
 * text, from what the model holds. resizeEvent re-flows the cards, and heightForWidth computes the
 * matching height with the same column formula.
 */
#include "converter/ui/FormatSizeGrid.h"

#include "converter/estimate/SizeText.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterStyle.h"
#include "converter/ui/FormatButton.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int kMinimumColumnWidth = 170;
constexpr int kSpacing = 8;

} // namespace

FormatSizeGrid::FormatSizeGrid(ConverterModel& model, ConvertKind kind, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_kind(kind) {
    setObjectName(QStringLiteral("formatGrid-") + kind.id());
    // The grid re-flows into fewer columns, so its own width must not hold it wide.
    setMinimumWidth(kMinimumColumnWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    m_icon = new QLabel(this);
    heading->addWidget(m_icon);
    auto* title = new QLabel(kind.title(), this);
    title->setObjectName(QStringLiteral("gridTitle"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    heading->addWidget(title);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("gridCaption"));
    ConverterStyle::makeCaption(m_caption);
    heading->addWidget(m_caption, 1);
    column->addLayout(heading);

    m_grid = new QGridLayout;
    m_grid->setSpacing(kSpacing);
    m_grid->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_grid);
    for (const ConvertTarget& target : ConvertTarget::targets(kind)) {
        auto* button = new FormatButton(target.id, target.title, target.detail, this);
        connect(button, &FormatButton::clicked, this, [this, id = target.id] {
            m_model.setChoice(id, m_kind);
            // The model may keep the old choice; the buttons show what it holds.
            refresh();
        });
        m_buttons.append(button);
    }
    // Starts at three columns until a resize sets the count from the real width.
    placeButtons(3);

    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("gridDetail"));
    m_detail->setWordWrap(true);
    ConverterStyle::makeCaption(m_detail);
    column->addWidget(m_detail);

    m_icon->setPixmap(
        ConverterStyle::symbol(kind.symbol(), ConverterStyle::accent(palette()), 18, devicePixelRatioF()));
    refresh();
}

void FormatSizeGrid::refresh() {
    m_caption->setText(SizeText::caption(m_model.originalTotal(m_kind)));
    const QString chosen = m_model.choice(m_kind);
    // The size line is computed once and shown only on the chosen card.
    const QString line = SizeText::sizeLine(m_model, m_kind).text();
    for (FormatButton* button : m_buttons) {
        const bool isChosen = button->targetId() == chosen;
        if (!isChosen && button->isChecked()) {
            // One of a group cannot be unchecked by itself; the model may hold no choice at all.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        button->setChecked(isChosen);
        button->setSizeLine(isChosen ? line : QString());
    }
    const auto target = m_model.target(m_kind);
    m_detail->setVisible(target.has_value());
    m_detail->setText(target ? target->detail : QString());
}

int FormatSizeGrid::columnsFor(int width) {
    // Each column needs 170 points plus 8 of spacing, and the last column has no trailing spacing,
    // hence width + kSpacing. A width of 360 gives 368 / 178 = 2 columns, 170 gives 1, and
    // anything narrower still gives 1.
    return qMax(1, (width + kSpacing) / (kMinimumColumnWidth + kSpacing));
}

void FormatSizeGrid::placeButtons(int columns) {
    // An unchanged column count leaves the layout alone, so a resize does not re-place every card.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // All cards are taken out first, so re-adding them row by row leaves no stale cell.
    for (FormatButton* button : m_buttons)
        m_grid->removeWidget(button);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_grid->addWidget(m_buttons[i], i / columns, i % columns);
    // Across the first eight columns, the used ones share the width equally and the rest get no
    // stretch.
    for (int c = 0; c < 8; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

int FormatSizeGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Ceiling division: 5 cards in 2 columns need 3 rows.
    const int rows = (int(m_buttons.size()) + columns - 1) / columns;
    const int buttonHeight = m_buttons.isEmpty() ? 0 : m_buttons.first()->sizeHint().height();
    const int headingHeight = m_caption->sizeHint().height();
    const int detailHeight = m_detail->isVisible() ? m_detail->heightForWidth(width) : 0;
    // The heading, an 8-point gap, the card rows with spacing between them, and the detail with
    // its own gap only when it has height. For example, 3 rows of 100-point cards give 3*100 + 2*8
    // = 316 for the grid part.
    return headingHeight + 8 + rows * buttonHeight + (rows - 1) * kSpacing +
           (detailHeight > 0 ? 8 + detailHeight : 0);
}

void FormatSizeGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int before = m_columns;
    placeButtons(columnsFor(event->size().width()));
    // Only a change of column count alters the height for a given width, so only then is the
    // parent layout told to ask again.
    if (before != m_columns)
        updateGeometry();
}

void FormatSizeGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The symbol is tinted with the palette's accent, so it is redrawn when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        m_icon->setPixmap(ConverterStyle::symbol(m_kind.symbol(), ConverterStyle::accent(palette()), 18,
                                                 devicePixelRatioF()));
}
