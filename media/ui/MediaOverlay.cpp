/*
 * Builds the overlay's three centred glass panels (a "preparing" box with a turning spinner, a
 * failure box and a toast) in one column held between two equal stretches, and keeps them in step
 * with the model. Each of five model signals reruns refresh(), which sets every panel's visibility
 * and text from the model's optional values and then sizes the texts. A resize reruns only the
 * text sizing. The toast fades in through an opacity effect, and only when it goes from hidden to
 * shown; the failure box takes precedence over the preparing one.
 */
#include "media/ui/MediaOverlay.h"

#include "media/player/controller/MediaPlayerModel.h"
#include "media/ui/GlassFrame.h"
#include "media/ui/MediaStyle.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A regular-size spinner: an arc that turns while it is visible.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(24, 24);
        // Every 50 ms the arc moves on by 30 degrees, so one full turn takes 12 ticks, 0.6 s.
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the spinner is shown, so a hidden spinner asks for no repaints.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 220), 2.5, Qt::SolidLine, Qt::RoundCap));
        // QPainter angles are in sixteenths of a degree. The arc covers 270 degrees and leaves a
        // quarter open, and it starts at minus the current angle, so it turns clockwise. The 18 px
        // circle inset by 3 px keeps the 2.5 px pen inside the 24 px widget.
        painter.drawArc(QRectF(3, 3, 18, 18), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Makes a centred, word-wrapping label with the given point size and weight; fit() sets its size
// afterwards.
QLabel* text(const QString& name, double points, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The widest a text may be: its own line, at most `widest`; tall enough for every wrapped line.
// A word-wrapped label left to the layouts gets the height of a guessed width and cuts its own
// text, so the size is set here.
void fit(QLabel* label, int widest) {
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    const int oneLine = metrics.horizontalAdvance(text) + 2;
    // For example, a 500 px line with widest 380 gets width 380 and wraps; a 100 px line keeps
    // 102. The floor of 1 keeps an empty text's width positive.
    const int width = std::max(1, std::min(oneLine, widest));
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, width, 100000), Qt::AlignCenter | Qt::TextWordWrap, text);
    // A single unbreakable word wider than the chosen width widens the label, and an empty text
    // still keeps one line's height.
    label->setFixedSize(std::max(width, needed.width()), std::max(needed.height(), metrics.height()));
}

} // namespace

MediaOverlay::MediaOverlay(MediaPlayerModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("mediaOverlay"));
    // Together with the existing note in the header, this is what lets every click and drag fall
    // through to the stage.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    MediaStyle::makeDark(this);

    auto* column = new QVBoxLayout(this);
    column->addStretch(1);

    m_preparing = new GlassFrame(18, this);
    m_preparing->setObjectName(QStringLiteral("overlayPreparing"));
    auto* preparing = new QVBoxLayout(m_preparing);
    preparing->setContentsMargins(22, 22, 22, 22);
    preparing->setSpacing(10);
    preparing->addWidget(new Spinner(m_preparing), 0, Qt::AlignHCenter);
    m_preparingText = text(QStringLiteral("overlayPreparingText"), 14, QFont::Medium, m_preparing);
    preparing->addWidget(m_preparingText, 0, Qt::AlignHCenter);
    column->addWidget(m_preparing, 0, Qt::AlignHCenter);

    m_failure = new GlassFrame(18, this);
    m_failure->setObjectName(QStringLiteral("overlayFailure"));
    auto* failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(22, 22, 22, 22);
    failure->setSpacing(10);
    auto* symbol = new QLabel(m_failure);
    symbol->setPixmap(MediaStyle::symbol(QStringLiteral("exclamationmark.triangle.fill"), 28,
                                         QColor(0xFF, 0xD6, 0x0A), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    failure->addWidget(symbol);
    m_failureText = text(QStringLiteral("overlayFailureText"), 13, QFont::Medium, m_failure);
    failure->addWidget(m_failureText, 0, Qt::AlignHCenter);
    m_failureNext = text(QStringLiteral("overlayFailureNext"), 12, QFont::Normal, m_failure);
    m_failureNext->setText(QStringLiteral("Press → for the next file."));
    m_failureNext->setForegroundRole(QPalette::PlaceholderText);
    failure->addWidget(m_failureNext, 0, Qt::AlignHCenter);
    column->addWidget(m_failure, 0, Qt::AlignHCenter);

    m_toast = new GlassFrame(14, this);
    m_toast->setObjectName(QStringLiteral("overlayToast"));
    auto* toast = new QVBoxLayout(m_toast);
    toast->setContentsMargins(16, 9, 16, 9);
    m_toastText = text(QStringLiteral("overlayToastText"), 15, QFont::DemiBold, m_toast);
    toast->addWidget(m_toastText, 0, Qt::AlignHCenter);
    column->addWidget(m_toast, 0, Qt::AlignHCenter);
    // The opacity effect sits on the whole toast panel, and m_toastFade animates its opacity
    // value.
    auto* toastOpacity = new QGraphicsOpacityEffect(m_toast);
    toastOpacity->setOpacity(1.0);
    m_toast->setGraphicsEffect(toastOpacity);
    m_toastFade = new QPropertyAnimation(toastOpacity, "opacity", this);
    m_toastFade->setDuration(150);
    m_toastFade->setEasingCurve(QEasingCurve::OutCubic);

    column->addStretch(1);
    // Each of these can change which panel shows or what it says; the file list and index decide
    // the "next file" hint.
    for (auto signal :
         {&MediaPlayerModel::toastChanged, &MediaPlayerModel::preparingChanged,
          &MediaPlayerModel::failedChanged, &MediaPlayerModel::filesChanged, &MediaPlayerModel::indexChanged})
        connect(&model, signal, this, &MediaOverlay::refresh);
    // Sets the first state, since the model may already hold a message.
    refresh();
}

void MediaOverlay::refresh() {
    const auto toast = m_model.toast();
    // Read before setVisible(): once the toast is shown, isHidden() is false and a fade would
    // never start.
    const bool appearing = toast.has_value() && m_toast->isHidden();
    m_toast->setVisible(toast.has_value());
    m_toastText->setText(toast.value_or(QString()));
    if (appearing) {
        // A toast fades in over 0.15 s; a newer one replaces its text at once.
        m_toastFade->stop();
        m_toastFade->setStartValue(0.0);
        m_toastFade->setEndValue(1.0);
        m_toastFade->start();
    }

    const auto failed = m_model.failed();
    const auto preparing = m_model.preparing();
    // A failure hides the preparing box, even while the model still reports one.
    m_preparing->setVisible(preparing.has_value() && !failed.has_value());
    m_preparingText->setText(preparing.value_or(QString()));
    m_failure->setVisible(failed.has_value());
    m_failureText->setText(failed.value_or(QString()));
    // Only where → has a next file to go to.
    m_failureNext->setVisible(m_model.index() + 1 < m_model.files().size());
    fitTexts();
}

void MediaOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTexts();
}

void MediaOverlay::fitTexts() {
    // The panels' margins (22 each side) and a little air to the window's edges.
    const int room = std::max(60, width() - 2 * 22 - 2 * 16);
    // For example, an overlay 500 px wide leaves 500 − 44 − 32 = 424, so the boxed texts get 380
    // and the toast 424; at 100 px wide the room would be 24 and is raised to 60.
    fit(m_failureText, std::min(380, room));
    fit(m_failureNext, std::min(380, room));
    fit(m_preparingText, std::min(380, room));
    fit(m_toastText, std::min(520, room));
}
