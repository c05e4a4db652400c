/*
 * Builds one settings row from an icon label, a title label, a detail label and a QCheckBox, and
 * re-emits the checkbox's toggled signal as `set`. Event filters on the three labels turn a
 * left-button release inside a label into a click on the checkbox, so the text and icon act as
 * part of the switch.
 */
#include "common/ui/ToolToggle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

ToolToggle::ToolToggle(const QString& title, const QString& detail, const QString& symbol, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("toolToggleIcon"));
    m_icon->setFixedWidth(20);
    // Looks the symbol up in the icon theme at 20 pixels. With no theme icon the label stays
    // empty, but its fixed width keeps titles aligned across rows.
    m_icon->setPixmap(QIcon::fromTheme(symbol).pixmap(20, 20));
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("toolToggleTitle"));
    texts->addWidget(m_title);
    m_detail = new QLabel(detail, this);
    m_detail->setObjectName(QStringLiteral("toolToggleDetail"));
    m_detail->setWordWrap(true);
    QFont small = m_detail->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_detail->setFont(small);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    // An empty detail hides its label, so no blank line sits under the title.
    m_detail->setVisible(!detail.isEmpty());
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    m_switch = new QCheckBox(this);
    m_switch->setObjectName(QStringLiteral("toolToggleSwitch"));
    m_switch->setAccessibleName(title);
    m_switch->setAccessibleDescription(detail);
    // The buddy lets the title's mnemonic move focus to the switch.
    m_title->setBuddy(m_switch);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Every toggle of the checkbox reaches `set`; setOn blocks the checkbox's signals, so changes
    // made by code do not.
    connect(m_switch, &QCheckBox::toggled, this, &ToolToggle::set);
    for (QLabel* label : {m_icon, m_title, m_detail})
        label->installEventFilter(this);
}

bool ToolToggle::eventFilter(QObject* watched, QEvent* event) {
    // Acts on release inside the label's rectangle, as a button click does: releasing after
    // dragging outside the label does nothing. While the switch is disabled, the event passes on
    // untouched.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_switch->isEnabled() &&
        static_cast<QWidget*>(watched)->rect().contains(
            static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // Focus moves first so the focus ring lands on the switch; click() then toggles it, which
        // emits `set`.
        m_switch->setFocus(Qt::MouseFocusReason);
        m_switch->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ToolToggle::isOn() const {
    return m_switch->isChecked();
}

void ToolToggle::setOn(bool on) {
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(on);
}

QString ToolToggle::title() const {
    return m_title->text();
}

QString ToolToggle::detail() const {
    return m_detail->text();
}

void ToolToggle::setIcon(const QPixmap& pixmap) {
    m_icon->setPixmap(pixmap);
}
