/*
 * Builds Qt's own file dialog in one of two modes, with one signal for both. accept() keeps only
 * the selected paths that exist and emits `chosen`, passing just one folder in folder mode. Files
 * mode uses Directory file mode plus extended selection on the dialog's views. Its labels are
 * rewritten at construction and again on every show.
 */
#include "converter/ui/FileChooser.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>

FileChooser::FileChooser(Mode mode, const QString& message, QWidget* parent)
    : QFileDialog(parent)
    , m_mode(mode) {
    setObjectName(mode == Mode::folder ? QStringLiteral("folderChooser") : QStringLiteral("fileChooser"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The non-native dialog is needed because the code below reaches into its child views, its
    // combo box and its grid layout.
    setOption(QFileDialog::DontUseNativeDialog);
    setDirectory(QDir::homePath());
    if (mode == Mode::folder) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
        setLabelText(QFileDialog::Accept, QStringLiteral("Save Here"));
        setWindowTitle(QStringLiteral("Choose a Folder"));
    } else {
        // Directory mode that also lists files, with several rows selectable: files and folders
        // can be chosen together.
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, false);
        setLabelText(QFileDialog::Accept, QStringLiteral("Convert"));
        relabelForFiles();
        setWindowTitle(QStringLiteral("Choose Files"));
        // Both the list view and the detail view get extended selection, so several rows can be
        // picked whichever view is shown.
        for (auto* view : findChildren<QAbstractItemView*>()) {
            if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    if (!message.isEmpty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            auto* label = new QLabel(message, this);
            label->setObjectName(QStringLiteral("chooserMessage"));
            label->setWordWrap(true);
            // The message goes in a new last row spanning every column; if the layout is not a
            // grid, the message is not added.
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
}

void FileChooser::relabelForFiles() {
    setLabelText(QFileDialog::FileName, QStringLiteral("Name:"));
    setLabelText(QFileDialog::FileType, QStringLiteral("Show:"));
    if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        types->clear();
        types->addItem(QStringLiteral("Files and folders"));
    }
}

void FileChooser::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    if (m_mode == Mode::filesAndFolders)
        relabelForFiles();
}

void FileChooser::accept() {
    QStringList paths;
    for (const QString& path : selectedFiles()) {
        if (QFileInfo::exists(path))
            paths.append(path);
    }
    // Returning without closing keeps the dialog open when nothing chosen exists, as with a typed
    // name that is not on disk.
    if (paths.isEmpty())
        return;
    if (m_mode == Mode::folder && !QFileInfo(paths.first()).isDir())
        return;
    // Folder mode sends only the first path, which was checked above to be a folder.
    Q_EMIT chosen(m_mode == Mode::folder ? paths.mid(0, 1) : paths);
    // QDialog::accept is called directly, so whether the dialog closes depends only on the checks
    // above.
    QDialog::accept();
}
