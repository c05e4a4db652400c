/*
 * Registers one accessibility factory that Qt asks for each widget class by name. For the player's
 * own widgets it returns a richer interface, and for everything else it returns nullptr so that
 * Qt's default applies. An equaliser band reports a fixed range and writes values back through the
 * band's `set` signal. The bar's two sliders report scaled numbers and take their value text from
 * the slider's accessible description. install() adds the factory only on its first call.
 */
#include "media/ui/PlayerAccessibility.h"

#include "media/ui/EQBandSlider.h"
#include "media/ui/MediaStageView.h"
#include "media/ui/PlayerWindow.h"

#include <QAccessibleWidget>
#include <QSlider>

namespace {

class EQBandAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit EQBandAccessible(EQBandSlider* band)
        : QAccessibleWidget(band, QAccessible::Slider) {}

    // Handing out this object as the value interface lets a screen reader ask for numbers; any
    // other interface type goes to the base class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return EQBandSlider::valueText(band()->value());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return double(band()->value()); }
    // A value from a screen reader is turned into a float and emitted through the band's `set`
    // signal instead of being written to the widget directly.
    void setCurrentValue(const QVariant& value) override { Q_EMIT band()->set(value.toFloat()); }
    // The range and the 0.5 step are fixed here and are not read from the band.
    QVariant maximumValue() const override { return 12.0; }
    QVariant minimumValue() const override { return -12.0; }
    QVariant minimumStepSize() const override { return 0.5; }

private:
    EQBandSlider* band() const { return static_cast<EQBandSlider*>(widget()); }
};

// The bar's timeline counts milliseconds and its volume hundredths, for smooth dragging; a screen
// reader gets seconds and percent, and the value as a person reads it ("1:12 of 4:05", "volume
// 80 %", "muted": the slider's description, which the bar keeps current). Read only: a reader
// that sets a value would start a scrub that nothing ends.
class BarSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    BarSliderAccessible(QSlider* slider, bool timeline)
        : QAccessibleWidget(slider, QAccessible::Slider)
        , m_timeline(timeline) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return slider()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return scaled(slider()->value()); }
    // Writes are ignored on purpose, as the comment above the class explains.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return scaled(slider()->maximum()); }
    QVariant minimumValue() const override { return scaled(slider()->minimum()); }
    // A screen reader steps the timeline by 5 seconds and the volume by 1.
    QVariant minimumStepSize() const override { return m_timeline ? 5.0 : 1.0; }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
    // Only the timeline is scaled, from milliseconds to seconds: 72000 becomes 72.0. Volume values
    // pass through unchanged.
    double scaled(int value) const { return m_timeline ? value / 1000.0 : double(value); }

    bool m_timeline;
};

// The key is the widget's class name. The qobject_cast calls still check the object's real type
// before any wrapper is built.
QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (key == QLatin1String("QSlider")) {
        auto* slider = qobject_cast<QSlider*>(object);
        // Only the two sliders named "barPosition" and "barVolume" get the bar interface. Every
        // other QSlider falls through to nullptr and keeps Qt's default.
        if (slider && slider->objectName() == QLatin1String("barPosition"))
            return new BarSliderAccessible(slider, true);
        if (slider && slider->objectName() == QLatin1String("barVolume"))
            return new BarSliderAccessible(slider, false);
    }
    if (key == QLatin1String("PlayerWindow")) {
        if (auto* window = qobject_cast<PlayerWindow*>(object))
            return new QAccessibleWidget(window, QAccessible::Window);
    }
    if (key == QLatin1String("MediaStageView")) {
        // The picture or video itself; it takes the player's keys.
        if (auto* stage = qobject_cast<MediaStageView*>(object))
            return new QAccessibleWidget(stage, QAccessible::Graphic);
    }
    if (key == QLatin1String("EQBandSlider")) {
        if (auto* band = qobject_cast<EQBandSlider*>(object))
            return new EQBandAccessible(band);
    }
    return nullptr;
}

} // namespace

namespace PlayerAccessibility {

void install() {
    // A function-local static runs its initialiser once, and C++ makes that first run thread-safe.
    // Every later call, one per new window, skips the installation.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace PlayerAccessibility
