/*
 * Builds the converter's option column: a scrolling stack of per-kind format views, a
 * combine-into-PDF box, quality and size choices, and a folder row with Change, Next to Originals,
 * Stop All and Convert. User changes go straight to ConverterModel through its setters. The
 * model's signals come back to the refresh methods, which redraw from the model with signals
 * blocked so nothing is written back. Bursts of insertions and status changes are merged by a
 * zero-interval single-shot timer into one refresh per event-loop turn. An application-wide event
 * filter and two window shortcuts decide whether Return presses Convert or the focused control.
 */
#include "converter/ui/ConverterOptionsPanel.h"

#include <QTimer>

#include <utility>

#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterStyle.h"
#include "converter/ui/ElidedLabel.h"
#include "converter/ui/FormatButton.h"
#include "converter/ui/FormatMenuRow.h"
#include "converter/ui/FormatSizeGrid.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// One entry of the size menu: its label and the value passed to setMaxSize, with 0 for the
// original size.
struct SizeChoice {
    const char* label;
    int value;
};

constexpr SizeChoice kSizes[] = {
    {"Original", 0},         {"4K (2160)", 2160},    {"1080p / 1920 px", 1080},
    {"720p / 1280 px", 720}, {"480p / 640 px", 480},
};

const QString kSizeHelp =
    QStringLiteral("Videos: the most lines tall. Pictures: the longest side. Never makes anything bigger.");

} // namespace

ConverterOptionsPanel::ConverterOptionsPanel(ConverterModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("optionsPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    // The format choices scroll when the window is too short for all of them; the list above
    // keeps its share of the height.
    m_kindsScroll = new KindsScrollArea(this);
    m_kindsScroll->setObjectName(QStringLiteral("formatScroll"));
    // The cards take the keys; the area itself would be a stop with nothing to show.
    m_kindsScroll->setFocusPolicy(Qt::NoFocus);
    m_kindsScroll->setWidgetResizable(true);
    m_kindsScroll->setFrameShape(QFrame::NoFrame);
    m_kindsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_kindsScroll->viewport()->setAutoFillBackground(false);
    auto* kinds = new QWidget(m_kindsScroll);
    kinds->setAutoFillBackground(false);
    m_kindsColumn = new QVBoxLayout(kinds);
    m_kindsColumn->setContentsMargins(0, 0, 0, 0);
    m_kindsColumn->setSpacing(12);
    // The stretch keeps the kind views packed at the top; refreshKinds inserts views before it by
    // position.
    m_kindsColumn->addStretch(1);
    m_kindsScroll->setWidget(kinds);
    kinds->setAutoFillBackground(false);
    column->addWidget(m_kindsScroll, 1);

    m_combine = new QCheckBox(QStringLiteral("Combine the pictures into one PDF"), this);
    m_combine->setObjectName(QStringLiteral("combinePDF"));
    column->addWidget(m_combine);
    // Toggling writes straight to the model; refreshChoices blocks this box's signals while it
    // mirrors the model back.
    connect(m_combine, &QCheckBox::toggled, this, [this](bool on) { m_model.setCombinePDF(on); });

    auto* options = new QHBoxLayout;
    options->setSpacing(8);
    auto* qualityLabel = new QLabel(QStringLiteral("Quality"), this);
    options->addWidget(qualityLabel);
    m_quality = new QComboBox(this);
    m_quality->setObjectName(QStringLiteral("quality"));
    m_quality->setAccessibleName(QStringLiteral("Quality"));
    // Each quality keeps its id as item data, which the activated handler turns back into a
    // ConvertQuality.
    for (ConvertQuality quality : ConvertQuality::all())
        m_quality->addItem(quality.title(), quality.id());
    m_quality->setFixedWidth(150);
    qualityLabel->setBuddy(m_quality);
    options->addWidget(m_quality);
    options->addSpacing(12);
    auto* sizeLabel = new QLabel(QStringLiteral("Size"), this);
    sizeLabel->setToolTip(kSizeHelp);
    options->addWidget(sizeLabel);
    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setAccessibleName(QStringLiteral("Size"));
    m_size->setToolTip(kSizeHelp);
    for (const SizeChoice& choice : kSizes) {
        m_size->addItem(QString::fromUtf8(choice.label), choice.value);
        // After "Original" at index 0 a separator goes in at index 1, so the list reads Original,
        // separator, 4K, 1080p, 720p, 480p. The separator carries no data, which is why the size
        // handler checks value.isValid() before writing.
        if (choice.value == 0)
            m_size->insertSeparator(1);
    }
    m_size->setFixedWidth(170);
    sizeLabel->setBuddy(m_size);
    options->addWidget(m_size);
    options->addStretch(1);
    column->addLayout(options);
    // activated fires only for the user's picks, not for setCurrentIndex in refreshOptions. An id
    // that fromId does not know leaves the model unchanged.
    connect(m_quality, &QComboBox::activated, this, [this](int index) {
        if (const auto quality = ConvertQuality::fromId(m_quality->itemData(index).toString()))
            m_model.setQuality(*quality);
    });
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_size->itemData(index);
        if (value.isValid())
            m_model.setMaxSize(value.toInt());
    });

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    m_folderIcon = new QLabel(this);
    folderRow->addWidget(m_folderIcon);
    m_folder = new ElidedLabel(this);
    m_folder->setObjectName(QStringLiteral("folderLabel"));
    folderRow->addWidget(m_folder, 1);
    m_change = new QPushButton(QStringLiteral("Change…"), this);
    m_change->setObjectName(QStringLiteral("changeFolder"));
    folderRow->addWidget(m_change);
    m_nextToOriginals = new QPushButton(QStringLiteral("Next to Originals"), this);
    m_nextToOriginals->setObjectName(QStringLiteral("nextToOriginals"));
    folderRow->addWidget(m_nextToOriginals);
    m_stopAll = new QPushButton(QStringLiteral("Stop All"), this);
    m_stopAll->setObjectName(QStringLiteral("stopAll"));
    folderRow->addWidget(m_stopAll);
    m_convert = new QPushButton(this);
    m_convert->setObjectName(QStringLiteral("convert"));
    m_convert->setCursor(Qt::PointingHandCursor);
    m_convert->setMinimumWidth(120);
    ConverterStyle::makeProminent(m_convert, true);
    folderRow->addWidget(m_convert);
    column->addLayout(folderRow);
    connect(m_change, &QPushButton::clicked, this, &ConverterOptionsPanel::chooseFolderRequested);
    // An empty folder means saving next to the originals, as folderText shows.
    connect(m_nextToOriginals, &QPushButton::clicked, this, [this] { m_model.setFolder(QString()); });
    connect(m_stopAll, &QPushButton::clicked, this, [this] { m_model.cancelAll(); });
    connect(m_convert, &QPushButton::clicked, this, [this] { m_model.convertAll(); });
    // Return converts, like a default button, unless the focused control takes Return itself
    // (see eventFilter): an open pop-up, a box, a format card, another button.
    qApp->installEventFilter(this);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // WindowShortcut lets Return reach Convert from anywhere in the window; a disabled or
        // hidden Convert makes it do nothing.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_convert->isEnabled() && m_convert->isVisible())
                m_convert->click();
        });
    }

    // Adding a folder inserts many items and each probe answer changes one: those refresh the
    // kinds and totals once per event-loop turn, not once per item.
    m_deferred = new QTimer(this);
    m_deferred->setSingleShot(true);
    m_deferred->setInterval(0);
    connect(m_deferred, &QTimer::timeout, this, [this] {
        // Kinds win over choices because refreshKinds ends with refreshChoices. choicesDue is
        // cleared either way, so a pending choices refresh does not run a second time.
        if (std::exchange(m_kindsDue, false))
            refreshKinds();
        else if (std::exchange(m_choicesDue, false))
            refreshChoices();
        m_choicesDue = false;
    });
    connect(&m_model, &ConverterModel::itemInserted, this, [this] {
        m_kindsDue = true;
        m_deferred->start();
    });
    connect(&m_model, &ConverterModel::totalsChanged, this, [this] {
        m_choicesDue = true;
        m_deferred->start();
    });
    connect(&m_model, &ConverterModel::kindsChanged, this, [this] {
        m_kindsDue = true;
        m_deferred->start();
    });
    // Removal, finish and choice signals refresh at once rather than through the timer.
    connect(&m_model, &ConverterModel::itemRemoved, this, &ConverterOptionsPanel::refreshKinds);
    connect(&m_model, &ConverterModel::itemFinished, this, &ConverterOptionsPanel::refreshKinds);
    connect(&m_model, &ConverterModel::choiceChanged, this, &ConverterOptionsPanel::refreshChoices);
    connect(&m_model, &ConverterModel::estimatesChanged, this, &ConverterOptionsPanel::refreshChoices);
    connect(&m_model, &ConverterModel::combinePDFChanged, this, &ConverterOptionsPanel::refreshChoices);
    connect(&m_model, &ConverterModel::qualityChanged, this, &ConverterOptionsPanel::refreshOptions);
    connect(&m_model, &ConverterModel::maxSizeChanged, this, &ConverterOptionsPanel::refreshOptions);
    connect(&m_model, &ConverterModel::folderChanged, this, &ConverterOptionsPanel::refreshFolder);
    connect(&m_model, &ConverterModel::busyChanged, this, &ConverterOptionsPanel::refreshActions);
    // Waiting ↔ running changes the pending count and the kinds; one row's progress does not,
    // so only status changes are worth a look here.
    connect(&m_model, &ConverterModel::itemChanged, this, [this](int row) {
        // Rows outside the model's items are dropped before indexing.
        if (row < 0 || row >= m_model.items().size())
            return;
        refreshActions();
        // refreshActions runs for every in-range row, keeping the Convert count and Stop All
        // current. A running row needs no kinds refresh once kind views exist, while other status
        // changes queue one.
        if (m_model.items().at(row).status.isRunning() && !m_kindViews.isEmpty())
            return;
        m_kindsDue = true;
        m_deferred->start();
    });

    refreshKinds();
    refreshOptions();
    refreshFolder();
    // With a null event, changeEvent does only its palette part: it draws the folder icon and
    // styles Convert for the first time.
    changeEvent(nullptr);
}

QString ConverterOptionsPanel::folderText(const QString& folder) {
    if (folder.isEmpty())
        return QStringLiteral("Save next to the originals");
    // The path is cleaned and the home prefix shortened. Example: home /home/me and folder
    // /home/me/Videos/ give "Save to ~/Videos", while /home/meta stays whole because the match
    // needs the slash after home.
    QString shown = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(QDir::homePath());
    if (shown == home)
        shown = QStringLiteral("~");
    else if (shown.startsWith(home + QLatin1Char('/')))
        shown = QStringLiteral("~") + shown.mid(home.size());
    return QStringLiteral("Save to ") + shown;
}

QString ConverterOptionsPanel::convertText(int pending) {
    // Example: 3 pending gives "Convert 3", and 0 gives plain "Convert".
    return pending > 0 ? QStringLiteral("Convert ") + QString::number(pending) : QStringLiteral("Convert");
}

bool ConverterOptionsPanel::showsCombine(const ConverterModel& model) {
    // Offered only when pictures are present, their format is pdf, and at least two items are
    // pictures; with one picture there is nothing to combine.
    if (!model.kinds().contains(ConvertKind::image) ||
        model.choice(ConvertKind::image) != QLatin1String("pdf"))
        return false;
    int pictures = 0;
    for (const auto& item : model.items())
        pictures += item.kind == ConvertKind::image ? 1 : 0;
    return pictures >= 2;
}

QSize ConverterOptionsPanel::KindsScrollArea::sizeHint() const {
    QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    // Asks the content for its height at the viewport width, so wrapped cards are counted; before
    // the viewport has a width, 700 is used.
    const int width = viewport()->width() > 0 ? viewport()->width() : 700;
    const int height =
        content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return QSize(QScrollArea::sizeHint().width(), height);
}

QSize ConverterOptionsPanel::KindsScrollArea::minimumSizeHint() const {
    QWidget* content = widget();
    const int height = content ? content->sizeHint().height() : 0;
    // At the window's smallest a heading and one whole row of cards stay in view, so the chosen
    // card's size line is never cut.
    int least = 130;
    // Example: font height 16 and card height 60 give 16 + 8 + 60 + 4 = 88. That is then capped at
    // the content's own height, so a short column asks for no more than it shows.
    if (const auto* card = content ? content->findChild<FormatButton*>() : nullptr)
        least = fontMetrics().height() + 8 + card->sizeHint().height() + 4;
    return QSize(0, qMin(height, least));
}

void ConverterOptionsPanel::refreshKinds() {
    const QList<ConvertKind> kinds = m_model.kinds();
    // Drop the views of kinds that left, then put the present ones in ConvertKind order.
    for (auto it = m_kindViews.begin(); it != m_kindViews.end();) {
        if (!kinds.contains(ConvertKind(it.key()))) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_kindViews.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = 0; index < kinds.size(); ++index) {
        const ConvertKind kind = kinds.at(index);
        QWidget* view = m_kindViews.value(kind);
        if (!view) {
            // Video and audio get a FormatSizeGrid; every other kind gets a FormatMenuRow.
            if (kind == ConvertKind::video || kind == ConvertKind::audio)
                view = new FormatSizeGrid(m_model, kind, this);
            else
                view = new FormatMenuRow(m_model, kind, this);
            m_kindViews.insert(kind, view);
        }
        // A new view is not in the layout yet, so indexOf gives -1 and it is inserted; an existing
        // view moves only when its place differs. Inserting by index keeps the trailing stretch
        // last.
        if (m_kindsColumn->indexOf(view) != index) {
            m_kindsColumn->removeWidget(view);
            m_kindsColumn->insertWidget(index, view);
        }
    }
    // The scroll area hides when there are no kinds; updateGeometry lets the column recompute its
    // share after cards came or went.
    m_kindsScroll->setVisible(!kinds.isEmpty());
    m_kindsScroll->updateGeometry();
    refreshChoices();
    refreshActions();
}

void ConverterOptionsPanel::refreshChoices() {
    // Only the two view types are handled here, and each redraws its own choices.
    for (QWidget* view : std::as_const(m_kindViews)) {
        if (auto* grid = qobject_cast<FormatSizeGrid*>(view))
            grid->refresh();
        else if (auto* menu = qobject_cast<FormatMenuRow*>(view))
            menu->refresh();
    }
    // The blocker keeps setChecked from echoing back into setCombinePDF through toggled.
    const QSignalBlocker blocker(m_combine);
    m_combine->setVisible(showsCombine(m_model));
    m_combine->setChecked(m_model.combinePDF());
}

void ConverterOptionsPanel::refreshOptions() {
    {
        const QSignalBlocker blocker(m_quality);
        // The item is chosen by id; a value with no matching item gives -1, which leaves the box
        // without a selection.
        m_quality->setCurrentIndex(m_quality->findData(m_model.quality().id()));
    }
    const QSignalBlocker blocker(m_size);
    int index = m_size->findData(m_model.maxSize());
    m_size->setCurrentIndex(index);
}

void ConverterOptionsPanel::refreshFolder() {
    const QString folder = m_model.folder();
    m_folder->setFullText(folderText(folder));
    // Next to Originals shows only while a folder is set, since with none it would change nothing.
    m_nextToOriginals->setVisible(!folder.isEmpty());
}

void ConverterOptionsPanel::refreshActions() {
    const int pending = m_model.pending();
    m_convert->setText(convertText(pending));
    m_convert->setEnabled(pending > 0);
    // Stop All shows while at least one item runs.
    m_stopAll->setVisible(m_model.running() >= 1);
}

void ConverterOptionsPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ConverterStyle::paintPanel(painter, rect(), 14, palette());
}

void ConverterOptionsPanel::changeEvent(QEvent* event) {
    if (event)
        QWidget::changeEvent(event);
    // The icon and the Convert styling are redrawn on a palette change, so they take the new
    // accent colour.
    if (!event || event->type() == QEvent::PaletteChange) {
        m_folderIcon->setPixmap(ConverterStyle::symbol(
            QStringLiteral("folder"), ConverterStyle::accent(palette()), 16, devicePixelRatioF()));
        ConverterStyle::makeProminent(m_convert, true);
    }
}

bool ConverterOptionsPanel::takesReturn(QWidget* focus) const {
    // With a pop-up open, Return belongs to the pop-up.
    if (QApplication::activePopupWidget())
        return true; // the pop-up's choice is accepted, nothing more
    // No focus, focus in another window, or focus on Convert itself all leave Return to the
    // shortcut, which presses Convert.
    if (!focus || focus->window() != window() || focus == m_convert)
        return false;
    // Combo boxes, spin boxes, text fields and any other button keep Return.
    return qobject_cast<QComboBox*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
           qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractButton*>(focus);
}

bool ConverterOptionsPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only ShortcutOverride and KeyPress are examined; every other event passes through untouched.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier ||
        !takesReturn(QApplication::focusWidget()))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed: Return goes to the focused control instead of the convert shortcut.
        event->accept();
        // Returning false lets the event reach its receiver, and accepting it is enough to stop
        // the window shortcut.
        return false;
    }
    // A focused button other than Convert (a format card, "Change…") is pressed by Return, as
    // by Space; the boxes and pop-ups handle Return themselves.
    if (!QApplication::activePopupWidget() && watched == QApplication::focusWidget())
        if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
            // Clicked only for the event addressed to the focused widget itself; returning true
            // consumes the press.
            button->click();
            return true;
        }
    return QWidget::eventFilter(watched, event);
}
