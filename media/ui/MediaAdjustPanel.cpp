/*
 * Builds the adjust popup and keeps it in step with the model. User actions on its controls go to
 * the controller. The model's change signals all call refresh, which writes the model's state back
 * into the controls. This causes no loop: slider values are set in code (which triggers no
 * action), checkboxes are set under a signal blocker, and chips are only restyled. popUp places
 * and focuses the panel. hideEvent clears the model's showAdjust flag and gives keyboard focus
 * back to the player.
 */
#include "media/ui/MediaAdjustPanel.h"

#include "media/audio/PlayerAudioEffects.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/settings/MediaPlayerSettings.h"
#include "media/ui/EQBandSlider.h"
#include "media/ui/MediaStyle.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The label belongs to the given parent; only the size and weight of its font change.
QLabel* label(const QString& text, double points, QFont::Weight weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    l->setFont(font);
    return l;
}

// A section's header line: the title at the left, the value at the right.
QLabel* header(QVBoxLayout* column, const QString& title, const QString& name, QWidget* parent) {
    // The value label is returned so the caller can keep it and refresh its text later.
    auto* line = new QHBoxLayout;
    QLabel* t = label(title, 12, QFont::DemiBold, parent);
    t->setObjectName(name + QStringLiteral("Title"));
    line->addWidget(t);
    line->addStretch(1);
    QLabel* value = label(QString(), 11, QFont::Medium, parent);
    value->setObjectName(name + QStringLiteral("Value"));
    // The value uses the palette's placeholder colour, which sets it apart from the title.
    value->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(value);
    column->addLayout(line);
    // Takes away the layout's own spacing so the gap below a header is 7 points in any column;
    // both columns here use spacing 0, so it adds 7.
    column->addSpacing(7 - column->spacing());
    return value;
}

void divider(QVBoxLayout* column, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // An HLine draws in its colour property, so the style sheet sets only the colour.
    line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,40);"));
    column->addWidget(line);
}

// "Speed 0.5×", "Volume 150 %": a chip alone says only its number.
QString accessibleChipName(const QString& text, const QString& objectName) {
    // These names match the object names the constructor gives to chips; other chips keep their
    // bare text.
    if (objectName == QLatin1String("speedChip"))
        return QStringLiteral("Speed ") + text;
    if (objectName == QLatin1String("volumeChip"))
        return QStringLiteral("Volume ") + text;
    return text;
}

QString rounded(double value) {
    // Rounds to hundredths, then formats in the user's locale; 'g' with 6 digits drops trailing
    // zeros, so 1.0 shows as "1" and 1.25 as "1.25", with the locale's decimal separator.
    return QLocale().toString(std::round(value * 100) / 100, 'g', 6);
}

} // namespace

// The Qt::Popup flag makes the frame close when the user clicks outside it.
MediaAdjustPanel::MediaAdjustPanel(MediaPlayerController& controller, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_controller(&controller)
    , m_model(controller.model()) {
    setObjectName(QStringLiteral("adjustPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A click outside only closes the panel: on the adjust button it must not open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    // The panel and its children take the dark palette shared with the bar.
    MediaStyle::makeDark(this);
    setFixedWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    // Spacing is zero; every gap is added explicitly so sections line up on 7-point steps.
    column->setSpacing(0);
    // Leaves a 7-point gap on each side, with an optional divider between, so section gaps stay
    // even.
    auto sectionGap = [column, this](bool withDivider) {
        column->addSpacing(7);
        if (withDivider)
            divider(column, this);
        column->addSpacing(7);
    };

    // Speed
    m_speedValue = header(column, QStringLiteral("Speed"), QStringLiteral("adjustSpeed"), this);
    m_speed = new QSlider(Qt::Horizontal, this);
    m_speed->setObjectName(QStringLiteral("adjustSpeedSlider"));
    // The values are hundredths of a rate: 10–400 covers 0.1× to 4×, and the action handler
    // divides by 100.
    m_speed->setRange(10, 400);
    m_speed->setAccessibleName(QStringLiteral("Speed"));
    // Every user action (a drag, a click on the track, a key, the wheel) triggers an action; the
    // model's changes only set the value, which triggers none.
    connect(m_speed, &QSlider::actionTriggered, this,
            [this] { m_controller->setRate(m_speed->sliderPosition() / 100.0); });
    column->addWidget(m_speed);
    column->addSpacing(6);
    auto* speedChips = new QHBoxLayout;
    speedChips->setSpacing(6);
    // Each chip is paired with its exact rate so refresh can light the one that matches the model.
    const QList<QPair<QString, double>> speeds{{QStringLiteral("0.25×"), 0.25},
                                               {QStringLiteral("0.5×"), 0.5},
                                               {QStringLiteral("Normal"), 1},
                                               {QStringLiteral("1.5×"), 1.5},
                                               {QStringLiteral("2×"), 2}};
    for (const auto& [text, rate] : speeds) {
        QPushButton* c = chip(text, QStringLiteral("speedChip"));
        // The init-capture copies the rate because a structured binding cannot be captured
        // directly before C++20.
        connect(c, &QPushButton::clicked, this, [this, r = rate] { m_controller->setRate(r); });
        speedChips->addWidget(c);
        // The stored pairs are what refresh walks when it marks chips.
        m_speedChips.append({c, rate});
    }
    speedChips->addStretch(1);
    column->addLayout(speedChips);
    column->addSpacing(6);
    m_keepPitch = new QCheckBox(QStringLiteral("Keep voice pitch"), this);
    m_keepPitch->setObjectName(QStringLiteral("keepPitchSwitch"));
    m_keepPitch->setToolTip(
        QStringLiteral("Off: slow motion sounds deeper and fast sounds higher, like a tape."));
    // toggled also fires when the box is set in code, so refresh sets it under a QSignalBlocker.
    connect(m_keepPitch, &QCheckBox::toggled, this, [this](bool on) { m_controller->setKeepPitch(on); });
    column->addWidget(m_keepPitch);
    sectionGap(true);

    // Volume
    m_volumeValue = header(column, QStringLiteral("Volume"), QStringLiteral("adjustVolume"), this);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("adjustVolumeSlider"));
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    // The position is in hundredths, so 150 sends 1.5 to the controller.
    connect(m_volume, &QSlider::actionTriggered, this,
            [this] { m_controller->setVolume(m_volume->sliderPosition() / 100.0, false); });
    column->addWidget(m_volume);
    column->addSpacing(6);
    auto* volumeChips = new QHBoxLayout;
    volumeChips->setSpacing(6);
    // Chips for 50, 100, 150 and 200 %; refresh disables those above 100 % when effects are
    // unavailable.
    for (double volume : {0.5, 1.0, 1.5, 2.0}) {
        QPushButton* c =
            chip(QString::number(qRound(volume * 100)) + QStringLiteral(" %"), QStringLiteral("volumeChip"));
        connect(c, &QPushButton::clicked, this, [this, volume] { m_controller->setVolume(volume, false); });
        volumeChips->addWidget(c);
        m_volumeChips.append({c, volume});
    }
    volumeChips->addStretch(1);
    column->addLayout(volumeChips);
    // refresh shows the caption only when the model reports effects unavailable, which is when the
    // boost chips are disabled.
    m_volumeCaption =
        label(QStringLiteral("Boost and the equalizer aren't available while a converted or server "
                             "stream plays."),
              10.5, QFont::Normal, this);
    m_volumeCaption->setObjectName(QStringLiteral("adjustVolumeCaption"));
    m_volumeCaption->setWordWrap(true);
    m_volumeCaption->setForegroundRole(QPalette::PlaceholderText);
    column->addSpacing(6);
    column->addWidget(m_volumeCaption);
    sectionGap(true);

    // Equaliser
    auto* eqHeader = new QHBoxLayout;
    m_eqOn = new QCheckBox(QStringLiteral("Equalizer"), this);
    m_eqOn->setObjectName(QStringLiteral("eqSwitch"));
    QFont eqFont = m_eqOn->font();
    eqFont.setPointSizeF(12);
    eqFont.setWeight(QFont::DemiBold);
    m_eqOn->setFont(eqFont);
    // Set under a signal blocker in refresh, so this sends only the user's toggles.
    connect(m_eqOn, &QCheckBox::toggled, this, [this](bool on) { m_controller->setEQ(on); });
    eqHeader->addWidget(m_eqOn);
    eqHeader->addStretch(1);
    m_preset = new QToolButton(this);
    m_preset->setObjectName(QStringLiteral("eqPresetMenu"));
    m_preset->setAutoRaise(true);
    // InstantPopup opens the preset menu on press rather than after a delay.
    m_preset->setPopupMode(QToolButton::InstantPopup);
    // Reached by Tab like the rest of the panel; Space or Return opens its menu.
    m_preset->setFocusPolicy(Qt::StrongFocus);
    auto* presets = new QMenu(m_preset);
    for (const PlayerAudioEffects::Preset& preset : PlayerAudioEffects::presets()) {
        // The name is built from the pointer and length, so it does not need to end in a null
        // character.
        const QString name = QString::fromUtf8(preset.name.data(), qsizetype(preset.name.size()));
        // The button text is not set here; refresh takes it from the model's eqPreset once the
        // controller has applied the preset.
        presets->addAction(name, this, [this, name] { m_controller->applyPreset(name); });
    }
    m_preset->setMenu(presets);
    eqHeader->addWidget(m_preset);
    column->addLayout(eqHeader);
    column->addSpacing(7);
    auto* bands = new QHBoxLayout;
    bands->setSpacing(4);
    const QString bandHelp =
        QStringLiteral("Drag a band up or down (±12 dB) · double-click puts it back to 0");
    // One column per band: the slider with its short label under it.
    for (int i = 0; i < PlayerAudioEffects::bandCount; ++i) {
        auto* band = new QVBoxLayout;
        band->setSpacing(2);
        auto* slider = new EQBandSlider(96, this);
        slider->setObjectName(QStringLiteral("eqBand%1").arg(i));
        slider->setToolTip(bandHelp);
        // The same label is used for the accessible name and for the visible text below.
        const auto bandText = PlayerAudioEffects::bandLabels[size_t(i)];
        slider->setAccessibleName(QStringLiteral("Equalizer band ") +
                                  QString::fromUtf8(bandText.data(), qsizetype(bandText.size())));
        // The band index is captured by value, so each slider reports its own band.
        connect(slider, &EQBandSlider::set, this, [this, i](float db) { m_controller->setEQBand(i, db); });
        band->addWidget(slider, 0, Qt::AlignHCenter);
        const auto text = PlayerAudioEffects::bandLabels[size_t(i)];
        QLabel* name =
            label(QString::fromUtf8(text.data(), qsizetype(text.size())), 8.5, QFont::Medium, this);
        name->setForegroundRole(QPalette::PlaceholderText);
        name->setAlignment(Qt::AlignHCenter);
        band->addWidget(name);
        bands->addLayout(band);
        // Sliders are added in band order, so m_bands[i] matches gains[i] in refresh.
        m_bands.append(slider);
    }
    column->addLayout(bands);

    // Rotate (video only)
    m_rotateSection = new QWidget(this);
    // The whole section, divider included, sits in one widget so refresh can hide it with a single
    // call.
    auto* rotate = new QVBoxLayout(m_rotateSection);
    // The 7-point top margin, divider and 7-point spacing match what sectionGap adds between the
    // other sections.
    rotate->setContentsMargins(0, 7, 0, 0);
    rotate->setSpacing(0);
    divider(rotate, m_rotateSection);
    rotate->addSpacing(7);
    m_rotateValue = header(rotate, QStringLiteral("Rotate"), QStringLiteral("adjustRotate"), m_rotateSection);
    auto* rotateChips = new QHBoxLayout;
    rotateChips->setSpacing(6);
    const QList<QPair<QString, int>> turns{
        {QStringLiteral("↺ Left"), -90}, {QStringLiteral("↻ Right"), 90}, {QStringLiteral("Reset"), 0}};
    for (const auto& [text, turn] : turns) {
        auto* c = new QPushButton(text, m_rotateSection);
        c->setObjectName(QStringLiteral("rotateChip"));
        c->setAccessibleName(turn < 0   ? QStringLiteral("Rotate left")
                             : turn > 0 ? QStringLiteral("Rotate right")
                                        : QStringLiteral("Reset rotation"));
        // Starts the property off so the chip style's "on" rule is inactive; refresh never marks
        // rotate chips, so they stay unlit.
        c->setProperty("on", false);
        styleChip(c);
        connect(c, &QPushButton::clicked, this, [this, turn = turn] {
            // Turns relative to the model's current rotation (90 then −90 gives 0), and Reset sets
            // 0; nothing wraps the angle here.
            m_controller->setRotation(turn == 0 ? 0 : m_model->rotation() + turn);
        });
        rotateChips->addWidget(c);
    }
    rotateChips->addStretch(1);
    rotate->addLayout(rotateChips);
    column->addWidget(m_rotateSection);

    // Every state the panel shows, down to the media kind, reruns refresh.
    for (auto signal : {&MediaPlayerModel::rateChanged, &MediaPlayerModel::keepPitchChanged,
                        &MediaPlayerModel::volumeChanged, &MediaPlayerModel::mutedChanged,
                        &MediaPlayerModel::effectsAvailableChanged, &MediaPlayerModel::eqOnChanged,
                        &MediaPlayerModel::eqBandsChanged, &MediaPlayerModel::eqPresetChanged,
                        &MediaPlayerModel::rotationChanged, &MediaPlayerModel::kindChanged})
        connect(m_model, signal, this, &MediaAdjustPanel::refresh);
    // Fills every control once before the panel is first shown.
    refresh();
}

QString MediaAdjustPanel::chipStyle() {
    const QColor accent = MediaStyle::accent();
    // %1–%3 take the accent's RGB at alpha 217 for a lit chip; %4 takes the focus-ring colour.
    return QStringLiteral("QPushButton { padding: 3px 6px; "
                          "border: none; border-radius: 9px; color: white; "
                          "background: rgba(255,255,255,26); }"
                          "QPushButton[on=\"true\"] { background: rgba(%1,%2,%3,217); }"
                          "QPushButton:disabled { color: rgba(255,255,255,90); }"
                          // The keyboard's place is a ring, apart from the fill that says "on".
                          "QPushButton:focus { border: 2px solid %4; padding: 1px 4px; }")
        .arg(accent.red())
        .arg(accent.green())
        .arg(accent.blue())
        .arg(MediaStyle::focusRing().name());
}

void MediaAdjustPanel::styleChip(QPushButton* chip) {
    QFont font = chip->font();
    font.setPointSizeF(10.5);
    font.setWeight(QFont::DemiBold);
    chip->setFont(font);
    // Each chip gets its own copy of the sheet, so the accent is read when the chip is made.
    chip->setStyleSheet(chipStyle());
    // Chips keep their own width (the text and 7 points each side, so five fit in the 288-point
    // row); the row's stretch takes the rest.
    chip->setFixedWidth(QFontMetrics(font).horizontalAdvance(chip->text()) + 14);
}

QPushButton* MediaAdjustPanel::chip(const QString& text, const QString& name) {
    auto* c = new QPushButton(text, this);
    c->setObjectName(name);
    // A chip's accessible name adds its section, since "0.5×" alone gives no context.
    c->setAccessibleName(accessibleChipName(text, name));
    c->setCursor(Qt::PointingHandCursor);
    styleChip(c);
    return c;
}

QString MediaAdjustPanel::speedValue(double rate) {
    // For example, 1.5 gives "1.5×" and 0.25 gives "0.25×".
    return rounded(rate) + QStringLiteral("×");
}

QString MediaAdjustPanel::volumeValue(double volume) {
    // The 1.001 threshold allows for float drift: 1.0 reads "100 %", 1.5 reads "150 % boost", 0.5
    // reads "50 %".
    return QString::number(qRound(volume * 100)) + QStringLiteral(" %") +
           (volume > 1.001 ? QStringLiteral(" boost") : QString());
}

void MediaAdjustPanel::refresh() {
    auto mark = [](QPushButton* c, bool on) {
        // Style-sheet property selectors are not re-read when a property changes, so the chip is
        // repolished, but only on a real change or the first time the property is set. The isValid
        // test matters because chip() never sets "on", and an unset property reads as false.
        if (c->property("on").toBool() == on && c->property("on").isValid())
            return;
        c->setProperty("on", on);
        c->style()->unpolish(c);
        c->style()->polish(c);
    };
    const double rate = m_model->rate();
    m_speedValue->setText(speedValue(rate));
    // Not while the user holds the handle, so the model's echo does not pull it away from the
    // pointer.
    if (!m_speed->isSliderDown())
        m_speed->setValue(qRound(rate * 100));
    for (const auto& [c, value] : m_speedChips)
        mark(c, std::abs(value - rate) < 0.001);
    {
        // Blocks toggled so refreshing does not send setKeepPitch back to the controller.
        const QSignalBlocker blocker(m_keepPitch);
        m_keepPitch->setChecked(m_model->keepPitch());
    }

    const double volume = m_model->volume();
    const bool effects = m_model->effectsAvailable();
    m_volumeValue->setText(volumeValue(volume));
    if (!m_volume->isSliderDown()) {
        // The range is set before the value because setValue clamps to the current range: with
        // effects, 1.5 needs 0–maxBoost×100; without, the ceiling is 100.
        m_volume->setRange(0, qRound((effects ? PlayerAudioEffects::maxBoost : 1.0) * 100));
        m_volume->setValue(qRound(volume * 100));
    }
    for (const auto& [c, value] : m_volumeChips) {
        mark(c, std::abs(value - volume) < 0.001);
        // Without effects only the 50 % and 100 % chips stay usable.
        c->setEnabled(effects || value <= 1.0);
    }
    // The caption explains why the boost chips are disabled when effects are unavailable.
    m_volumeCaption->setVisible(!effects);

    {
        // Blocks toggled so refreshing does not send setEQ back to the controller.
        const QSignalBlocker blocker(m_eqOn);
        m_eqOn->setChecked(m_model->eqOn());
    }
    m_preset->setText(m_model->eqPreset());
    m_preset->setAccessibleName(QStringLiteral("Equalizer preset ") + m_model->eqPreset());
    m_speed->setAccessibleDescription(QStringLiteral("speed ") + speedValue(rate));
    m_volume->setAccessibleDescription(QStringLiteral("volume ") + volumeValue(volume));
    const auto gains = m_model->eqBands();
    for (int i = 0; i < m_bands.size(); ++i) {
        // m_bands is filled once per bandCount, so i stays within the gains the model returns.
        m_bands[i]->setValue(float(gains[size_t(i)]));
        // With the equaliser off, the bands still show their gains, only dimmed.
        m_bands[i]->setDimmed(!m_model->eqOn());
    }

    // The rotate section appears only for video.
    m_rotateSection->setVisible(m_model->kind() == PlayerMediaKind::video);
    m_rotateValue->setText(QString::number(m_model->rotation()) + QStringLiteral("°"));
    // The visible sections and the caption change the height, so the popup shrinks or grows to
    // fit.
    adjustSize();
}

void MediaAdjustPanel::popUp(QWidget* anchor) {
    // Refreshed and sized before placement, so width and height reflect the sections about to be
    // shown.
    refresh();
    adjustSize();
    // Centres the panel horizontally on the anchor, 6 points below it; the next line places it 6
    // points above.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 6));
    const QPoint above = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, -height() - 6));
    // Above is the default; below is used only when the panel would go past the top of the
    // screen's available area.
    QPoint at = above;
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        if (above.y() < area.top())
            at = below;
        // Keeps the panel inside the screen horizontally; std::max keeps the upper bound no
        // smaller than the lower, as std::clamp requires, even when the panel is wider than the
        // area.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
    // Opened from the keyboard as well as by a click: the keys start at the first control.
    m_speed->setFocus(Qt::PopupFocusReason);
}

void MediaAdjustPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The same glass as the bar, with a 12-point corner radius.
    MediaStyle::paintGlass(painter, rect(), 12);
}

void MediaAdjustPanel::hideEvent(QHideEvent* event) {
    // The base handler runs first; then the model and controller learn that the popup has closed.
    QFrame::hideEvent(event);
    // Closed by a click elsewhere: the flag follows, and the controls' hide timer starts again.
    if (m_controller && m_model->showAdjust()) {
        // Runs only while the model still has showAdjust set, and m_controller is a QPointer, so a
        // controller that is already gone is skipped.
        m_controller->setShowAdjust(false);
        // Shows the controls again, which per the comment above restarts their hide timer.
        m_controller->showControls();
    }
    // Closed by Escape or the panel's key: the player's keys work again at once.
    if (m_controller)
        m_controller->refocus();
}
