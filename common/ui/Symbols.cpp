/*
 * Renders named symbols into square pixmaps. A bundled SVG under ":/symbols/" is used when one
 * exists, otherwise the icon theme's picture, and every visible pixel is then recoloured to one
 * colour. pixmap() memoises renders in a process-wide hash keyed by name, size, colour and ratio,
 * and entries are never removed. icon() builds a QIcon from three cached renders. The resource is
 * registered once, before the first lookup that needs it.
 */
#include "common/ui/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// The function-local static's initialiser runs Q_INIT_RESOURCE exactly once. Every path that reads
// ":/symbols/" calls this first.
static void registerSymbols() {
    static const bool once = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    Q_UNUSED(once);
}

namespace {

// SourceIn keeps each pixel's alpha and replaces its colour, so outlines and antialiased edges
// survive while the shape takes `color`. A pixmap with nothing drawn stays transparent.
QPixmap tinted(QPixmap pixmap, const QColor& color) {
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

QPixmap renderUncached(const QString& name, int size, const QColor& color, qreal ratio) {
    registerSymbols();
    // Size 16 at ratio 2 gives 32 pixels; qMax keeps at least one pixel for size 0.
    const int pixels = qMax(1, qRound(size * ratio));
    QString base = name;
    QString number;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only "goforward." and "gobackward." names split off a number: "goforward.10" becomes base
    // "goforward" and number "10". Other dotted names such as "play.fill" stay whole.
    if ((name.startsWith(QLatin1String("goforward.")) || name.startsWith(QLatin1String("gobackward."))) &&
        dot > 0) {
        base = name.left(dot);
        number = name.mid(dot + 1);
    }
    QPixmap pixmap(pixels, pixels);
    // Starts transparent, so when neither a bundled drawing nor a theme icon exists the result is
    // an empty pixmap of the right size.
    pixmap.fill(Qt::transparent);
    // Our own line drawings first: a theme's icons are often filled or in colour, and tinted to
    // one colour they become solid blots. The theme serves only symbols we have no drawing of.
    const QString bundled = QStringLiteral(":/symbols/") + base + QStringLiteral(".svg");
    if (QFile::exists(bundled)) {
        QSvgRenderer renderer(bundled);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    } else if (const QIcon themed = QIcon::fromTheme(Symbols::themeName(base)); !themed.isNull()) {
        pixmap = themed.pixmap(QSize(pixels, pixels));
    }
    pixmap = tinted(pixmap, color);
    if (!number.isEmpty()) {
        QPainter painter(&pixmap);
        QFont font = painter.font();
        // 32 pixels give a 32 * 7 / 24 = 9-pixel font; 16 pixels give 4, which is raised to 6.
        font.setPixelSize(qMax(6, pixels * 7 / 24));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(0, 0, pixels, pixels), Qt::AlignCenter, number);
    }
    // Set last so the pixmap's logical size is `size`: 32 pixels at ratio 2 draw as 16.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

namespace Symbols {

QString themeName(const QString& symbol) {
    static const QHash<QString, QString> names{
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("goforward"), QStringLiteral("media-seek-forward")},
        {QStringLiteral("gobackward"), QStringLiteral("media-seek-backward")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("audio-volume-muted")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-medium")},
        {QStringLiteral("speaker.wave.3.fill"), QStringLiteral("audio-volume-high")},
        {QStringLiteral("rotate.right"), QStringLiteral("object-rotate-right")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("view-restore")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("film"), QStringLiteral("video-x-generic")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
        {QStringLiteral("forward.end"), QStringLiteral("media-skip-forward")},
    };
    // An unmapped symbol passes through unchanged, so a theme icon that carries the symbol's own
    // name can still be found.
    return names.value(symbol, symbol);
}

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal ratio) {
    static QHash<QString, QPixmap> cache;
    // The colour goes into the key through rgba(), so the same colour at a different alpha, such
    // as icon()'s dimmed form, is cached separately.
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(color.rgba()) + QLatin1Char('|') + QString::number(ratio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // Each new combination is rendered once and then stays in the cache for the life of the
    // process.
    const QPixmap pixmap = renderUncached(name, size, color, ratio);
    cache.insert(key, pixmap);
    return pixmap;
}

bool bundled(const QString& name) {
    registerSymbols();
    // Looks up the exact name, so a numbered name like "goforward.10" is checked whole rather than
    // by its base.
    return QFile::exists(QStringLiteral(":/symbols/") + name + QStringLiteral(".svg"));
}

QIcon icon(const QString& name, int size, const QColor& color) {
    QIcon result;
    // Two scales of the same logical size let QIcon pick by the screen's device pixel ratio. The
    // disabled form is drawn at alpha 0.35, and only at scale 1.
    result.addPixmap(pixmap(name, size, color, 1.0));
    result.addPixmap(pixmap(name, size, color, 2.0));
    QColor dim = color;
    dim.setAlphaF(0.35);
    result.addPixmap(pixmap(name, size, dim, 1.0), QIcon::Disabled);
    return result;
}

} // namespace Symbols
