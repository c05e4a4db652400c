/*
 * Shows one kind's choice as a labeled combo box, with the chosen target's detail beneath it. A
 * pick goes to the model through setChoice. refresh() then reads the choice back from the model,
 * so the row shows what the model holds rather than what was clicked.
 */
#include "converter/ui/FormatMenuRow.h"

#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

FormatMenuRow::FormatMenuRow(ConverterModel& model, ConvertKind kind, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_kind(kind) {
    setObjectName(QStringLiteral("formatMenu-") + kind.id());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);

    // The title is the picker's sibling so that it is linked to the picker as its label (a screen
    // reader reads "Pictures format, Photo (JPEG)"); with the symbol it takes 150 points.
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setFixedWidth(18);
    icon->setPixmap(
        ConverterStyle::symbol(kind.symbol(), ConverterStyle::accent(palette()), 18, devicePixelRatioF()));
    labelRow->addWidget(icon);
    auto* title = new QLabel(kind.title(), this);
    title->setObjectName(QStringLiteral("formatTitle-") + kind.id());
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    // 126 points, plus the 18-point icon and the 6-point spacing, makes the 150 points the title
    // column takes.
    title->setFixedWidth(150 - 18 - 6);
    labelRow->addWidget(title);
    row->addLayout(labelRow);

    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("formatPicker-") + kind.id());
    m_picker->setAccessibleName(kind.title() + QStringLiteral(" format"));
    m_picker->setFixedWidth(250);
    for (const ConvertTarget& target : ConvertTarget::targets(kind))
        m_picker->addItem(target.title, target.id);
    title->setBuddy(m_picker);
    row->addWidget(m_picker);
    row->addStretch(1);
    column->addLayout(row);
    // activated fires only on user picks, not on the programmatic setCurrentIndex in refresh().
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_model.setChoice(m_picker->itemData(index).toString(), m_kind);
        refresh();
    });

    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("formatDetail-") + kind.id());
    m_detail->setWordWrap(true);
    // 156 is the 150-point title column plus the row's 6-point spacing, so the detail lines up
    // under the picker.
    m_detail->setContentsMargins(156, 0, 0, 0);
    ConverterStyle::makeCaption(m_detail);
    column->addWidget(m_detail);
    refresh();
}

void FormatMenuRow::refresh() {
    // The picker's signals stay blocked while it is set from the model, so syncing never reads as
    // a user pick.
    const QSignalBlocker blocker(m_picker);
    // If the model's choice matches no item, findData gives -1 and the picker shows no selection.
    m_picker->setCurrentIndex(m_picker->findData(m_model.choice(m_kind)));
    const auto target = m_model.target(m_kind);
    m_detail->setVisible(target.has_value());
    m_detail->setText(target ? target->detail : QString());
}
