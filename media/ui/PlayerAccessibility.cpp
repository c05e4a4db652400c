#include "media/ui/PlayerAccessibility.h"

#include "media/ui/EQBandSlider.h"
#include "media/ui/MediaStageView.h"
#include "media/ui/PlayerWindow.h"

#include <QAccessibleWidget>

namespace {

class EQBandAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit EQBandAccessible(EQBandSlider* band)
        : QAccessibleWidget(band, QAccessible::Slider) {}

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
    void setCurrentValue(const QVariant& value) override { Q_EMIT band()->set(value.toFloat()); }
    QVariant maximumValue() const override { return 12.0; }
    QVariant minimumValue() const override { return -12.0; }
    QVariant minimumStepSize() const override { return 0.5; }

private:
    EQBandSlider* band() const { return static_cast<EQBandSlider*>(widget()); }
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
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
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace PlayerAccessibility
