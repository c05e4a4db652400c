/*
 * Tests for FocusRingStyle, a style that draws a ring in one of two accent colours round a focused
 * control. A helper renders a button, check box or combo box into a 160 by 32 image through the
 * style and another counts pixels close to a colour. The first test checks the light accent on a
 * white window, the dark accent on a dark window, and no ring when unfocused; the second checks
 * that install wraps the application's style once.
 */
#include "common/ui/FocusRingStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

#include <gtest/gtest.h>

namespace {

// Magenta and cyan are unlikely in an ordinary style's drawing, so pixels near them can be counted
// as ring.
const QColor kLight(0xFF, 0x00, 0xFF);
const QColor kDark(0x00, 0xFF, 0xFF);

// How many pixels of the image are (nearly) `color`.
int pixelsOf(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts when each of red, green and blue lies within 39 of the target, which
            // tolerates antialiasing at the ring's edges.
            if (std::abs(pixel.red() - color.red()) < 40 && std::abs(pixel.green() - color.green()) < 40 &&
                std::abs(pixel.blue() - color.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// Draws one control in the given state through the style onto an image first filled with the
// palette's window colour, so only the control's own drawing can add accent pixels.
QImage drawn(const FocusRingStyle& style, const char* what, bool focused, const QPalette& palette) {
    QImage image(160, 32, QImage::Format_ARGB32);
    image.fill(palette.color(QPalette::Window));
    QPainter painter(&image);
    const QStyle::State state = QStyle::State_Enabled | QStyle::State_Active |
                                (focused ? QStyle::State_HasFocus : QStyle::State_None);
    const QString kind = QString::fromLatin1(what);
    // Buttons and check boxes share QStyleOptionButton and differ only in the control element;
    // anything else is drawn as a combo box through drawComplexControl.
    if (kind == QLatin1String("button") || kind == QLatin1String("checkbox")) {
        QStyleOptionButton option;
        option.rect = image.rect();
        option.state = state | QStyle::State_Off;
        option.palette = palette;
        option.text = QStringLiteral("Choose");
        style.drawControl(kind == QLatin1String("button") ? QStyle::CE_PushButton : QStyle::CE_CheckBox,
                          &option, &painter);
    } else {
        QStyleOptionComboBox option;
        option.rect = image.rect();
        option.state = state;
        option.palette = palette;
        option.currentText = QStringLiteral("10 seconds");
        style.drawComplexControl(QStyle::CC_ComboBox, &option, &painter);
    }
    return image;
}

} // namespace

TEST(FocusRingStyleTest, TheFocusedControlIsRingedInTheAccentAndNoOtherIs) {
    FocusRingStyle style(kLight, kDark);
    QPalette light = QApplication::palette();
    light.setColor(QPalette::Window, Qt::white);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    for (const char* what : {"button", "checkbox", "combo"}) {
        SCOPED_TRACE(what);
        // A ring of 2 pixels round a 160 × 32 control: several hundred pixels.
        EXPECT_GT(pixelsOf(drawn(style, what, true, light), kLight), 300);
        // Without State_HasFocus not a single pixel may be near the accent.
        EXPECT_EQ(pixelsOf(drawn(style, what, false, light), kLight), 0);
        // On the dark window the ring uses the second colour given to the constructor.
        EXPECT_GT(pixelsOf(drawn(style, what, true, dark), kDark), 300);
    }
}

// A second install must leave the same style object in place and not wrap the FocusRingStyle
// inside another one.
TEST(FocusRingStyleTest, InstallsOnceOverTheApplicationsStyle) {
    const QString before = QApplication::style()->name();
    FocusRingStyle::install(kLight, kDark);
    auto* installed = qobject_cast<FocusRingStyle*>(QApplication::style());
    ASSERT_TRUE(installed);
    // The base style of the installed style is the one the application had before install,
    // compared by name.
    EXPECT_EQ(installed->baseStyle()->name(), before);
    FocusRingStyle::install(kLight, kDark);
    EXPECT_EQ(QApplication::style(), installed);
}
