/*
 * Builds the media player's settings section: a header, buttons that open the library or a file,
 * toggles for opening videos and pictures here and for resuming, pickers for the end action, the
 * long skip and the slideshow speed, and a watch-history row. Every user change is written
 * straight to a shared store (WindowsSettings or MediaDefaults). The controls are set from those
 * stores by reload(), which runs once at construction, on every settings revision and whenever the
 * section is shown. reloadDefaults() and reloadHistory() are also connected on their own to the
 * default-opener, recents and marks signals, so each part rereads only what changed.
 */
#include "media/ui/MediaPlayerSection.h"

#include "common/MediaApp.h"
#include "common/WindowsSettings.h"
#include "common/ui/ToolToggle.h"
#include "library/history/MediaRecents.h"
#include "library/marks/MediaMarks.h"
#include "library/notify/MediaNotifier.h"
#include "library/ui/HomeMenuActions.h"
#include "media/defaults/MediaDefaults.h"
#include "media/settings/MediaPlayerSettings.h"
#include "media/ui/MediaStyle.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A settings row's toggle with the player's symbol: the icon theme's picture, else the bundled one.
ToolToggle* toggleRow(const QString& title, const QString& detail, const QString& symbol,
                      const QString& objectName, QWidget* parent) {
    // The theme name and the bundled picture are both given: ToolToggle gets the theme's icon
    // name, and setIcon supplies the bundled symbol drawn in the parent's text colour at its pixel
    // ratio.
    auto* toggle = new ToolToggle(title, detail, MediaStyle::themeName(symbol), parent);
    toggle->setObjectName(objectName);
    // The symbol name stays on the widget as a property, alongside the picture drawn from it.
    toggle->setProperty("symbol", symbol);
    toggle->setIcon(MediaStyle::symbol(symbol, 18, parent->palette().color(QPalette::WindowText),
                                       parent->devicePixelRatioF()));
    return toggle;
}

QLabel* symbolLabel(const QString& symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    // A fixed 20 px, a little wider than the 18 px symbol, so the title in every row starts at the
    // same place.
    label->setFixedWidth(20);
    label->setPixmap(MediaStyle::symbol(symbol, 18, parent->palette().color(QPalette::WindowText),
                                        parent->devicePixelRatioF()));
    return label;
}

// One picker row: symbol, title, and a menu of values stored under a shared-settings key.
QComboBox* pickerRow(QVBoxLayout* rows, QWidget* parent, const QString& symbol, const QString& title,
                     const QString& objectName, const QList<QPair<QString, QVariant>>& choices) {
    auto* row = new QHBoxLayout;
    row->addWidget(symbolLabel(symbol, parent));
    auto* label = new QLabel(title, parent);
    label->setObjectName(objectName + QStringLiteral("Title"));
    // The stretch of 1 gives the title all the spare width and pushes the picker to the row's
    // right end.
    row->addWidget(label, 1);
    auto* picker = new QComboBox(parent);
    picker->setObjectName(objectName);
    picker->setAccessibleName(title);
    for (const auto& [text, value] : choices)
        picker->addItem(text, value);
    // Linked, so a screen reader reads the row's title with the box and a click on it focuses it.
    label->setBuddy(picker);
    row->addWidget(picker);
    rows->addLayout(row);
    return picker;
}

QList<QPair<QString, QVariant>> seconds(const QList<int>& values) {
    QList<QPair<QString, QVariant>> choices;
    for (int value : values)
        choices.append({QString::number(value) + QStringLiteral(" seconds"), double(value)});
    return choices;
}

void selectData(QComboBox* picker, const QVariant& value, bool numeric) {
    // Blocked so that the selection made here emits none of the box's signals.
    const QSignalBlocker blocker(picker);
    // Stays −1 when no item matches a stored value, and setCurrentIndex(−1) then leaves the box
    // with nothing selected; when two items match, the last one wins.
    int found = -1;
    for (int i = 0; i < picker->count(); ++i) {
        const QVariant item = picker->itemData(i);
        // Numbers are compared as doubles, so a stored 10 matches the item 10.0 whatever type it
        // was saved as; everything else is compared as text.
        if (numeric ? item.toDouble() == value.toDouble() : item.toString() == value.toString())
            found = i;
    }
    picker->setCurrentIndex(found);
}

} // namespace

MediaPlayerSection::MediaPlayerSection(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mediaPlayerSection"));
    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(8);

    // Header: the section's symbol, title and the line under it.
    auto* header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("play.rectangle.on.rectangle"), this), 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Media player"), this);
    title->setObjectName(QStringLiteral("mediaPlayerHeader"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerTexts->addWidget(title);
    auto* headerText = new QLabel(QStringLiteral("Videos, music and pictures. Pinch to zoom, swipe or press "
                                                 "→ / N for the next file in the folder."),
                                  this);
    headerText->setObjectName(QStringLiteral("mediaPlayerHeaderText"));
    headerText->setWordWrap(true);
    headerTexts->addWidget(headerText);
    header->addLayout(headerTexts, 1);
    rows->addLayout(header);

    auto* buttons = new QHBoxLayout;
    auto* library = new QPushButton(QStringLiteral("Media Library"), this);
    library->setObjectName(QStringLiteral("mediaLibraryButton"));
    connect(library, &QPushButton::clicked, this, &MediaPlayerSection::openLibrary);
    buttons->addWidget(library);
    auto* open = new QPushButton(QStringLiteral("Open Media…"), this);
    open->setObjectName(QStringLiteral("openMediaButton"));
    connect(open, &QPushButton::clicked, this, &MediaPlayerSection::openMedia);
    buttons->addWidget(open);
    buttons->addStretch(1);
    rows->addLayout(buttons);

    m_videos = toggleRow(QStringLiteral("Open videos with ") + MediaApp::name(),
                         QStringLiteral("Double-clicking a video in the file manager plays it here "
                                        "instead of the default player."),
                         QStringLiteral("film"), QStringLiteral("videosDefaultToggle"), this);
    rows->addWidget(m_videos);
    // The toggle only asks MediaDefaults; the state it ends in comes back through
    // reloadDefaults(), and the note below explains when it differs.
    connect(m_videos, &ToolToggle::set, this,
            [](bool on) { MediaDefaults::shared().set(MediaDefaults::Group::video, on); });

    m_pictures = toggleRow(QStringLiteral("Open pictures with ") + MediaApp::name(),
                           QStringLiteral("Double-clicking a picture opens it here instead of the default "
                                          "image viewer, ready to step through the folder."),
                           QStringLiteral("photo"), QStringLiteral("picturesDefaultToggle"), this);
    rows->addWidget(m_pictures);
    connect(m_pictures, &ToolToggle::set, this,
            [](bool on) { MediaDefaults::shared().set(MediaDefaults::Group::picture, on); });
    // Why a toggle did not end where the user put it (the entry isn't installed, nothing else
    // opens the files); hidden while both did.
    m_defaultsNote = new QLabel(this);
    m_defaultsNote->setObjectName(QStringLiteral("defaultsNote"));
    m_defaultsNote->setWordWrap(true);
    m_defaultsNote->setForegroundRole(QPalette::PlaceholderText);
    m_defaultsNote->hide();
    rows->addWidget(m_defaultsNote);

    m_endAction = pickerRow(rows, this, QStringLiteral("forward.end"), QStringLiteral("When a video ends"),
                            QStringLiteral("endActionPicker"),
                            {{QStringLiteral("Play the next file in the folder"), QStringLiteral("next")},
                             {QStringLiteral("Play it again"), QStringLiteral("repeat")},
                             {QStringLiteral("Stop"), QStringLiteral("stop")}});
    // activated is emitted only for a user's choice, not for reload()'s setCurrentIndex, so
    // rereading the settings never writes them back. The stored value is the item's data: "next",
    // "repeat" or "stop".
    connect(m_endAction, &QComboBox::activated, this, [this](int index) {
        WindowsSettings::shared().set(MediaPlayerSettings::Keys::endAction, m_endAction->itemData(index));
    });

    m_longSkip = pickerRow(rows, this, MediaPlayerSettings::skipSymbol(true),
                           QStringLiteral("Skip back / forward (J, L)"), QStringLiteral("longSkipPicker"),
                           seconds({5, 10, 15, 30, 60}));
    // Stores the number of seconds as a double, the same form selectData() reads back.
    connect(m_longSkip, &QComboBox::activated, this, [this](int index) {
        WindowsSettings::shared().set(MediaPlayerSettings::Keys::longSkip, m_longSkip->itemData(index));
    });

    m_resume = toggleRow(QStringLiteral("Continue where you left off"),
                         QStringLiteral("Videos longer than 2 minutes start again from where you "
                                        "stopped. Kept on this computer only."),
                         QStringLiteral("clock.arrow.circlepath"), QStringLiteral("resumeToggle"), this);
    rows->addWidget(m_resume);
    connect(m_resume, &ToolToggle::set, this,
            [](bool on) { WindowsSettings::shared().set(MediaPlayerSettings::Keys::resume, on); });

    m_slideshow = pickerRow(rows, this, QStringLiteral("play.square.stack"),
                            QStringLiteral("Slideshow speed (Space on a picture)"),
                            QStringLiteral("slideshowPicker"), seconds({2, 3, 4, 6, 10}));
    connect(m_slideshow, &QComboBox::activated, this, [this](int index) {
        // Stores the seconds per picture as a double, the same form selectData() reads back.
        WindowsSettings::shared().set(MediaPlayerSettings::Keys::slideSeconds, m_slideshow->itemData(index));
    });

    // Watch history: the summary, its clearing and the hidden items.
    auto* history = new QHBoxLayout;
    auto* historyTexts = new QVBoxLayout;
    auto* historyTitle = new QLabel(QStringLiteral("Watch history"), this);
    historyTitle->setObjectName(QStringLiteral("watchHistoryTitle"));
    historyTexts->addWidget(historyTitle);
    m_history = new QLabel(this);
    m_history->setObjectName(QStringLiteral("watchHistorySummary"));
    m_history->setWordWrap(true);
    m_history->setForegroundRole(QPalette::PlaceholderText);
    historyTexts->addWidget(m_history);
    history->addLayout(historyTexts, 1);
    m_clearHistory = new QPushButton(QStringLiteral("Clear Watch History…"), this);
    m_clearHistory->setObjectName(QStringLiteral("clearWatchHistoryButton"));
    // The confirmation and the clearing are left to HomeMenuActions; the summary updates through
    // the recents and marks signals connected below.
    connect(m_clearHistory, &QPushButton::clicked, this, [this] { HomeMenuActions::confirmClearAll(this); });
    history->addWidget(m_clearHistory, 0, Qt::AlignVCenter);
    auto* hidden = new QPushButton(QStringLiteral("Hidden Items"), this);
    hidden->setObjectName(QStringLiteral("hiddenItemsButton"));
    connect(hidden, &QPushButton::clicked, this, &MediaPlayerSection::openHidden);
    history->addWidget(hidden, 0, Qt::AlignVCenter);
    rows->addLayout(history);

    auto* footer = new QLabel(
        QStringLiteral(
            "Plays almost anything: MP4, MOV, MKV, WebM, AVI, WMV, FLV, MP3, FLAC, Opus, WMA and most "
            "pictures. Formats the player can't open directly are rewrapped or converted on the fly "
            "by the built-in FFmpeg. Click to pause, double-click for full screen, mouse wheel for "
            "volume, Ctrl + wheel or pinch to zoom, Ctrl+Delete moves the file to the Trash."),
        this);
    footer->setObjectName(QStringLiteral("mediaPlayerFooter"));
    footer->setWordWrap(true);
    footer->setForegroundRole(QPalette::PlaceholderText);
    rows->addWidget(footer);
    rows->addStretch(1);

    // Any settings revision, including one made somewhere else, rereads every control, not just
    // the one that changed.
    connect(&WindowsSettings::shared(), &WindowsSettings::revisionChanged, this, &MediaPlayerSection::reload);
    // Both a change and the end of an operation reread the toggles and the note, so a toggle that
    // did not take effect snaps back.
    connect(&MediaDefaults::shared(), &MediaDefaults::changed, this, &MediaPlayerSection::reloadDefaults);
    connect(&MediaDefaults::shared(), &MediaDefaults::finished, this, &MediaPlayerSection::reloadDefaults);
    // The summary counts come from recents, hidden items and private folders, so each of their
    // change signals recounts.
    connect(&MediaNotifier::shared(), &MediaNotifier::mediaRecentsChanged, this,
            &MediaPlayerSection::reloadHistory);
    connect(&MediaNotifier::shared(), &MediaNotifier::mediaMarksChanged, this,
            &MediaPlayerSection::reloadHistory);
    connect(&MediaMarks::shared(), &MediaMarks::hiddenChanged, this, &MediaPlayerSection::reloadHistory);
    connect(&MediaMarks::shared(), &MediaMarks::privateFoldersChanged, this,
            &MediaPlayerSection::reloadHistory);
    // Fills every control from the stores before the section is first shown.
    reload();
}

// For example, (3, 1, 0) gives "3 in Continue Watching & Recently Played · 1 hidden · 0 private
// folder(s)".
QString MediaPlayerSection::historySummary(int records, int hidden, int privateFolders) {
    return QString::number(records) + QStringLiteral(" in Continue Watching & Recently Played · ") +
           QString::number(hidden) + QStringLiteral(" hidden · ") + QString::number(privateFolders) +
           QStringLiteral(" private folder(s)");
}

void MediaPlayerSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asks MediaDefaults to look again, since the default openers may have changed while the
    // section was hidden; its changed and finished signals then rerun reloadDefaults(), while
    // reload() shows the stored state at once.
    MediaDefaults::shared().refresh();
    reload();
}

void MediaPlayerSection::reload() {
    const WindowsSettings& settings = WindowsSettings::shared();
    // The end action is matched as text and the two durations as numbers; a stored value that is
    // not among the choices leaves its picker blank.
    selectData(m_endAction, settings.string(MediaPlayerSettings::Keys::endAction), false);
    selectData(m_longSkip, settings.doubleValue(MediaPlayerSettings::Keys::longSkip), true);
    selectData(m_slideshow, settings.doubleValue(MediaPlayerSettings::Keys::slideSeconds), true);
    m_resume->setOn(settings.boolValue(MediaPlayerSettings::Keys::resume));
    reloadDefaults();
    reloadHistory();
}

void MediaPlayerSection::reloadDefaults() {
    // The toggles follow what MediaDefaults reports, not what the user last clicked.
    m_videos->setOn(MediaDefaults::shared().isDefault(MediaDefaults::Group::video));
    m_pictures->setOn(MediaDefaults::shared().isDefault(MediaDefaults::Group::picture));
    QStringList notes;
    // The notes keep the order of groups(), joined with single spaces; when no group has a note,
    // the label is hidden.
    for (MediaDefaults::Group group : MediaDefaults::groups()) {
        const QString note = MediaDefaults::shared().note(group);
        if (!note.isEmpty())
            notes << note;
    }
    m_defaultsNote->setText(notes.join(QLatin1Char(' ')));
    m_defaultsNote->setVisible(!notes.isEmpty());
}

void MediaPlayerSection::reloadHistory() {
    const MediaMarks& marks = MediaMarks::shared();
    // Only the recents count decides whether the clear button is enabled; hidden items and private
    // folders are shown but do not enable it.
    const int records = int(MediaRecents::all().size());
    m_history->setText(
        historySummary(records, int(marks.hidden().size()), int(marks.privateFolders().size())));
    // Nothing to clear: nothing to offer.
    m_clearHistory->setEnabled(records > 0);
}
