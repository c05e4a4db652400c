// Scrolling a folder of 10,000 files in the library's card grid, for bench/library-scroll.sh:
//   bench-library-scroll cards <folder> [step]
//   bench-library-scroll floor <folder> [step]
//   bench-library-scroll shot <folder> <png>
// shows the folder's listing in a 1040×680 window (`cards`: LibraryCardView's grid asking for
// real thumbnails; `floor`: a plain QListView of the same names over a QStandardItemModel, the
// least Qt can do) and scrolls it from top to bottom by `step` pixels (60) a frame. A frame is
// handling what arrived (thumbnails), moving the scroll bar and painting the viewport through
// to the screen. Prints "<items> <frames> <p99 ms> <worst ms> <peak MiB>". `shot` shows a shelf
// above a grid, as the library window will, and saves the screen with ImageMagick's `import`.
#include "library/marks/MediaMarks.h"
#include "library/model/LibraryCardsModel.h"
#include "library/model/LibraryItemsModel.h"
#include "library/model/LibraryListing.h"
#include "library/thumbnails/LibraryThumbnails.h"
#include "library/ui/LibraryCardGeometry.h"
#include "library/ui/LibraryCardView.h"
#include "library/ui/LibraryHover.h"
#include "media/entries/PlayerMediaKind.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

// The process's peak resident memory (VmHWM) in MiB.
// Runs the event loop for about `ms` milliseconds.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

long peakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; padding: 6px 8px 0 8px;"));
    return label;
}

// A shelf of a few cards (one half watched, one liked, one loved, one hovered) above the grid of
// the folder with two sub-folders (one private), the fourth card focused.
int shot(const QList<LibraryItem>& listed, const QString& folder, const QString& out) {
    QList<LibraryCard> cards;
    for (int i = 0; i < 8 && i < listed.size(); ++i) {
        const LibraryItem& item = listed[i * 700 % listed.size()];
        LibraryCard card;
        card.key = item.url.toLocalFile();
        card.name = item.name;
        card.kind = item.kind ? item.kind->rawValue() : QString();
        card.origin = MediaOrigin::file(card.key);
        card.subtitle = i == 0 ? QStringLiteral("12 min left") : QStringLiteral("Yesterday");
        if (i < 3)
            card.progress = 0.2 + 0.3 * i;
        cards.append(card);
    }
    const auto mark = [](const LibraryCard& card) {
        return MediaMarks::Mark{card.key, card.name, card.kind, card.origin, QDateTime::currentDateTimeUtc()};
    };
    for (const LibraryCard& card : cards)
        MediaMarks::shared().rate(mark(card), std::nullopt);
    MediaMarks::shared().rate(mark(cards[2]), MediaMarks::Rating::like);
    MediaMarks::shared().rate(mark(cards[3]), MediaMarks::Rating::love);
    MediaMarks::shared().rate(mark(cards[1]), MediaMarks::Rating::like);
    MediaMarks::shared().setPrivate(folder + QStringLiteral("/Diaries/"), true);
    LibraryCardsModel shelfCards;
    shelfCards.setCards(cards);

    QList<LibraryItem> items;
    for (const char* name : {"Diaries", "Holidays"}) {
        LibraryItem sub;
        sub.name = QString::fromUtf8(name);
        sub.path = sub.name;
        sub.isFolder = true;
        sub.url = QUrl::fromLocalFile(folder + QLatin1Char('/') + sub.name);
        items.append(sub);
    }
    for (int i = 0; i < 40; ++i)
        items.append(listed[(i * 251) % listed.size()]);
    LibraryItemsModel listing;
    listing.setItems(items);

    QWidget window;
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(0x0E, 0x0E, 0x11));
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 8, 12, 0);
    column->addWidget(heading(QStringLiteral("Continue Watching")));
    auto* shelf = new LibraryCardView(LibraryCardView::Layout::shelf);
    shelf->setObjectName(QStringLiteral("continueWatching"));
    shelf->setModel(&shelfCards);
    column->addWidget(shelf);
    column->addWidget(heading(QStringLiteral("Videos")));
    auto* grid = new LibraryCardView(LibraryCardView::Layout::grid);
    grid->setObjectName(QStringLiteral("folderGrid"));
    grid->setModel(&listing);
    column->addWidget(grid, 1);
    window.resize(1040, 680);
    window.move(0, 0);
    window.show();
    window.activateWindow();
    LibraryHover::shared().setKey(cards[1].key);
    grid->setFocus();
    grid->setCurrentIndex(listing.index(3));
    // Wait for the pictures on screen (at most 30 s).
    QElapsedTimer waited;
    waited.start();
    const auto arrived = [&] {
        for (const LibraryCard& card : cards)
            if (LibraryThumbnails::shared().image(QUrl::fromLocalFile(card.key)).isNull())
                return false;
        for (int i = 2; i < 14; ++i)
            if (LibraryThumbnails::shared().image(items[i].url).isNull())
                return false;
        return true;
    };
    while (!arrived() && waited.elapsed() < 30000)
        spin(50);
    spin(300);
    return QProcess::execute(QStringLiteral("import"),
                             {QStringLiteral("-window"), QStringLiteral("root"), out});
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-library-scroll cards|floor <folder> [step]\n");
        return 2;
    }
    // `placeholders`: the card grid with every picture missing, the delegate's own cost.
    const bool placeholders = qstrcmp(argv[1], "placeholders") == 0;
    const bool cards = placeholders || qstrcmp(argv[1], "cards") == 0;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QList<LibraryItem> items = LibraryListing::list(folder, QString()).items;
    if (qstrcmp(argv[1], "shot") == 0 && argc > 3 && !items.isEmpty())
        return shot(items, folder, QString::fromLocal8Bit(argv[3]));
    const int step = argc > 3 ? std::max(1, atoi(argv[3])) : 60;

    LibraryItemsModel listing;
    QStandardItemModel names;
    QListView* view = nullptr;
    if (cards) {
        QList<LibraryItem> shown = items;
        if (placeholders)
            for (LibraryItem& item : shown)
                item.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/") + item.name);
        listing.setItems(shown);
        view = new LibraryCardView(LibraryCardView::Layout::grid);
        view->setModel(&listing);
    } else {
        // The same grid of cells, each only its name: what any Qt list of 10,000 rows costs.
        for (const LibraryItem& item : items)
            names.appendRow(new QStandardItem(item.name));
        view = new QListView;
        view->setViewMode(QListView::IconMode);
        view->setMovement(QListView::Static);
        view->setResizeMode(QListView::Adjust);
        view->setUniformItemSizes(true);
        view->setLayoutMode(QListView::Batched);
        view->setBatchSize(1000);
        view->setGridSize(LibraryCardGeometry::cardSize);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setModel(&names);
    }
    view->setObjectName(QStringLiteral("libraryScroll"));
    view->resize(1040, 680);
    view->show();
    for (int waited = 0; !(view->windowHandle() && view->windowHandle()->isExposed()); waited += 10) {
        if (waited > 10000) {
            std::fprintf(stderr, "the window did not show\n");
            return 1;
        }
        spin(10);
    }
    // Let the batched layout finish: the scroll range stops growing.
    QScrollBar* bar = view->verticalScrollBar();
    for (int last = -1, still = 0; still < 20; spin(10)) {
        still = bar->maximum() == last ? still + 1 : 0;
        last = bar->maximum();
    }

    // QC_BENCH_SETTLED: start once the first screen's pictures are in (at most 60 s), as someone
    // who opens the folder, looks, then flings; otherwise the scroll starts while they are made.
    if (cards && qEnvironmentVariableIsSet("QC_BENCH_SETTLED")) {
        QElapsedTimer waited;
        waited.start();
        const auto firstScreenIn = [&] {
            for (int i = 0; i < 24 && i < items.size(); ++i)
                if (items[i].kind && *items[i].kind != PlayerMediaKind::audio &&
                    LibraryThumbnails::shared().image(items[i].url).isNull())
                    return false;
            return true;
        };
        while (!firstScreenIn() && waited.elapsed() < 60000)
            spin(50);
    }

    QList<double> frames;
    QList<double> events, paints;
    QElapsedTimer timer;
    for (int value = 0;; value += step) {
        timer.start();
        QApplication::processEvents();
        const qint64 handled = timer.nsecsElapsed();
        // As a wheel or a drag scrolls: the view moves what it shows and paints the strip that
        // came into view, here at once rather than at the next turn of the event loop.
        bar->setValue(std::min(value, bar->maximum()));
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        frames.append(double(timer.nsecsElapsed()) / 1e6);
        events.append(double(handled) / 1e6);
        paints.append(frames.last() - events.last());
        if (value >= bar->maximum())
            break;
    }
    if (qEnvironmentVariableIsSet("QC_BENCH_DETAIL")) {
        QList<int> order(frames.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return frames[a] > frames[b]; });
        for (int i = 0; i < 15 && i < order.size(); ++i)
            std::fprintf(stderr, "frame %d: %.2f ms (events %.2f, scroll+paint %.2f)\n", order[i],
                         frames[order[i]], events[order[i]], paints[order[i]]);
        std::sort(events.begin(), events.end());
        std::sort(paints.begin(), paints.end());
        std::fprintf(stderr, "p99 events %.2f ms, p99 scroll+paint %.2f ms\n",
                     events[events.size() * 99 / 100], paints[paints.size() * 99 / 100]);
    }
    std::sort(frames.begin(), frames.end());
    const double p99 = frames[std::min(frames.size() - 1, qsizetype(frames.size() * 0.99))];
    std::printf("%lld %lld %.2f %.2f %ld\n", static_cast<long long>(items.size()),
                static_cast<long long>(frames.size()), p99, frames.last(), peakMiB());
    delete view;
    return 0;
}
